// The sound device's frame with eight looping stereo Ogg Vorbis musics on OpenAL Soft's null
// driver, beside a plain loop of ov_read, alBufferData and alSourceQueueBuffers doing the
// same decoding and queueing on the same device. Both run in real time, a frame every 10 ms.
#include <AL/al.h>
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"

namespace
{
// Times two ways of keeping the same looping streams fed, one after the other. An iteration first
// plays the fixture through the sound device and times its update, then stops and destroys those
// streams before the hand-written players start, so neither side mixes the other's sources.
// TimeFrames drives both sides, so pacing and clock overhead are alike. The hand-written players
// make OpenAL calls without opening a device of their own, so they need the context from the
// device's Init and must be closed before its Shutdown.
typedef std::chrono::steady_clock Clock;
constexpr int kMusics = 8;
constexpr int kBuffers = 64;
constexpr int kBufferBytes = 16384;
constexpr double kAudioSeconds = 10.0;
constexpr double kFrameSeconds = 0.01;

std::string ReadFixture()
{
    // Without the variable the path is built from this source's compiled-in location, so a
    // relative __FILE__ resolves only from the matching working directory.
    const char *root = std::getenv("QEL_SOURCE_ROOT");
    std::string folder = root ? std::string(root) + "/bench" : std::string(__FILE__);
    if (!root)
        folder = folder.substr(0, folder.find_last_of('/'));
    const std::string path = folder + "/../tests/EngineCore/LowLevel/Sound/data/stereo-330-660.ogg";
    Buffer file;
    return file.LoadFile(path.c_str(), 0, 0) ? std::string((const char *)file.GetData(), file.GetSize()) : "";
}

// Calls `frame` every 10 ms for 10 s of audio; the mean time of a call in microseconds.
template <typename Frame> double TimeFrames(Frame frame)
{
    double busy = 0.0;
    int frames = 0;
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(kAudioSeconds));
    while (Clock::now() < end)
    {
        const Clock::time_point t0 = Clock::now();
        frame();
        // The sleep stays out of the busy time but adds to the period: a 2 ms frame repeats about
        // every 12 ms, so fewer than 1,000 calls fit in the run.
        busy += std::chrono::duration<double>(Clock::now() - t0).count();
        ++frames;
        std::this_thread::sleep_for(std::chrono::duration<double>(kFrameSeconds));
    }
    return busy / frames * 1e6;
}

// One music of the plain loop: its decoder over a memory file, its source and buffers.
struct PlainMusic
{
    FILE *file = nullptr;
    OggVorbis_File decoder;
    ALuint source = 0;
    ALuint buffers[kBuffers];
    int writeIndex = 0;

    bool Open(const std::string &ogg)
    {
        // The stream reads straight from the string's memory, so the string must outlive the
        // decoder.
        file = fmemopen((void *)ogg.data(), ogg.size(), "rb");
        return file && ov_open_callbacks(file, &decoder, nullptr, 0, OV_CALLBACKS_DEFAULT) == 0;
    }
    // One buffer of decoded PCM, looping at the end; false when nothing was decoded.
    bool Fill(ALuint buffer)
    {
        // One scratch buffer serves all players: fills run one after another on one thread, and
        // alBufferData copies the samples before returning.
        static char pcm[kBufferBytes];
        int done = 0;
        while (done < kBufferBytes)
        {
            int link = 0;
            // ov_read may return less than asked, hence the loop; zero is the end of the stream
            // and a negative value an error, and both end the fill.
            const long n = ov_read(&decoder, pcm + done, kBufferBytes - done, 0, 2, 1, &link);
            if (n <= 0)
                break;
            done += (int)n;
        }
        // A short fill rewinds the decoder but is still queued at its shorter length. If the
        // previous fill ended exactly at the end, this one decodes nothing and returns false, and
        // the next starts from the top.
        if (done < kBufferBytes)
            ov_pcm_seek(&decoder, 0);
        if (done == 0)
            return false;
        const vorbis_info *info = ov_info(&decoder, -1);
        alBufferData(buffer, info->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm, done,
                     (ALsizei)info->rate);
        return true;
    }
    void Start()
    {
        alGenSources(1, &source);
        alGenBuffers(kBuffers, buffers);
        for (int k = 0; k < kBuffers; ++k)
            Fill(buffers[k]);
        alSourceQueueBuffers(source, kBuffers, buffers);
        alSourcePlay(source);
    }
    void Frame()
    {
        ALint processed = 0;
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        if (processed > 0)
        {
            ALuint done[kBuffers];
            // Buffers come back in the order they were queued, so the returned names can be
            // ignored: writeIndex already points at the oldest free one.
            alSourceUnqueueBuffers(source, processed, done);
        }
        ALint queued = 0;
        alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
        // Tops up by at most two buffers without passing the ring size: with 63 queued, attempt 0
        // fills the last slot and 63 + 1 ends the loop. A failed fill uses up an attempt but keeps
        // writeIndex, so the same buffer is retried after the rewind.
        for (int attempt = 0; attempt < 2 && queued + attempt < kBuffers; ++attempt)
        {
            if (!Fill(buffers[writeIndex]))
                continue;
            alSourceQueueBuffers(source, 1, &buffers[writeIndex]);
            writeIndex = (writeIndex + 1) % kBuffers;
        }
        ALint sourceState = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &sourceState);
        alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
        // A source that has played its whole queue stops by itself and stays stopped until played
        // again.
        if (sourceState != AL_PLAYING && queued > 0)
            alSourcePlay(source);
    }
    void Close()
    {
        alSourceStop(source);
        // The source goes first, since OpenAL refuses to delete buffers still attached to one.
        alDeleteSources(1, &source);
        alDeleteBuffers(kBuffers, buffers);
        ov_clear(&decoder); // closes the file
    }
};

void BM_UpdateWithEightMusics(benchmark::State &state)
{
    // Must precede Init, because OpenAL Soft picks its driver from this variable; the last
    // argument replaces a value already set.
    setenv("ALSOFT_DRIVERS", "null", 1);
    const std::string ogg = ReadFixture();
    SNDDevice device;
    if (ogg.empty() || !device.Init())
    {
        state.SkipWithError(ogg.empty() ? "stereo Ogg Vorbis fixture not found" : "no OpenAL device");
        return;
    }
    for (auto _ : state)
    {
        // PlayMusic receives an element's address, and a list keeps addresses valid as it grows.
        std::list<SNDMusic> musics;
        for (int i = 0; i < kMusics; ++i)
        {
            u32 stream = 0;
            if (!device.CreateMusicStream(stream, ogg.data(), (u32)ogg.size()))
            {
                state.SkipWithError("no music stream");
                return;
            }
            musics.emplace_back();
            musics.back().AttachStream(stream);
            device.PlayMusic(&musics.back(), 1.0f, true, 1.0f, 0.0f);
        }
        const double engine = TimeFrames([&] { device.Update({0, 0, 0}, {0, 0, -1}, {0, 1, 0}); });
        device.StopAllChannels();
        for (SNDMusic &music : musics)
        {
            device.DestroyMusicStream(music.GetStream());
            music.AttachStream(0);
        }

        // Sized at once so that no decoder is moved after it has been opened.
        std::vector<PlainMusic> plain(kMusics);
        for (PlainMusic &music : plain)
        {
            if (!music.Open(ogg))
            {
                state.SkipWithError("vorbisfile could not open the fixture");
                return;
            }
            music.Start();
        }
        const double loop = TimeFrames(
            [&]
            {
                for (PlainMusic &music : plain)
                    music.Frame();
            });
        for (PlainMusic &music : plain)
            music.Close();

        // Read these counters rather than the benchmark's own time, which covers both 10 s runs
        // with their sleeps. A ratio below 1 means the device is cheaper; 120 us against 100 us
        // gives 1.20x.
        state.counters["engine_us_per_frame"] = engine;
        state.counters["plain_us_per_frame"] = loop;
        state.counters["engine_vs_plain"] = engine / loop;
        printf("SNDDevice::Update, 8 stereo musics: %.1f us per frame; plain ov_read loop: %.1f us; "
               "%.2fx (goal <= 1.2x)\n",
               engine, loop, engine / loop);
    }
    device.Shutdown();
}
// One iteration already lasts over 20 s of real time and averages many frames, so it is not
// repeated.
BENCHMARK(BM_UpdateWithEightMusics)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
