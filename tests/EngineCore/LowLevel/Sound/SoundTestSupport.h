// Helpers of the sound tests: OpenAL Soft's driver for the process, tones, Ogg Vorbis
// fixtures made by the engine's recording encoder or libvorbisenc, and the outside tools
// (sox, oggdec).
#pragma once

#include <AL/al.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"
#include "EngineCore/LowLevel/Core/TestWait.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDDevice_OpenAL.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

namespace SoundTest
{
// OpenAL Soft reads its configuration once per process, at its first device: each process
// plays through one driver. Null mixes in real time and writes nothing; Wave writes what it
// mixes to a WAV file of the process (mono, 44100 Hz, 16 bits); Unknown names a driver
// that does not exist.
enum class Driver
{
    Null,
    Wave,
    Unknown,
};

inline Driver *&ChosenDriver()
{
    static Driver *chosen = nullptr;
    return chosen;
}

// A file of this process in the temporary folder, removed when the process ends.
inline std::string ProcessFile(const char *extension)
{
    struct Remover
    {
        std::vector<std::string> files;
        ~Remover()
        {
            for (const std::string &file : files)
                std::remove(file.c_str());
        }
    };
    static Remover remover;
    const char *base = std::getenv("TMPDIR");
    const std::string file =
        std::string(base && *base ? base : "/tmp") + "/qel-sound-" + std::to_string(getpid()) + extension;
    if (std::find(remover.files.begin(), remover.files.end(), file) == remover.files.end())
        remover.files.push_back(file);
    return file;
}

// The WAV file the wave driver writes in this process.
inline std::string WaveFile()
{
    return ProcessFile(".wav");
}

// Points OpenAL Soft at `driver` for this process before its first device. False when the
// process already chose another one: such a case needs a process of its own, which ctest
// gives every case.
inline bool UseDriver(Driver driver)
{
    if (Driver *chosen = ChosenDriver())
        return *chosen == driver;
    static Driver kept;
    kept = driver;
    ChosenDriver() = &kept;
    if (driver == Driver::Wave)
    {
        const std::string config = ProcessFile(".conf");
        TestTempDir::WriteFile(config, "drivers = wave\n[general]\nchannels = mono\nfrequency = 44100\n"
                                       "sample-type = int16\n[wave]\nfile = " +
                                           WaveFile() + "\n");
        setenv("ALSOFT_CONF", config.c_str(), 1);
        unsetenv("ALSOFT_DRIVERS");
    }
    else
        setenv("ALSOFT_DRIVERS", driver == Driver::Null ? "null" : "qel-no-such-driver", 1);
    return true;
}

#define QEL_USE_SOUND_DRIVER(driver)                                                                         \
    if (!SoundTest::UseDriver(driver))                                                                       \
    GTEST_SKIP() << "OpenAL Soft is configured once per process: run this case alone (ctest does)"

// Signed 16-bit samples of a sine: `channels` interleaved copies, `amplitude` of full scale.
inline std::vector<s16> Tone(f32 frequency, f32 seconds, u32 rate, f32 amplitude = 0.5f, u32 channels = 1)
{
    const u32 frames = (u32)(seconds * rate);
    std::vector<s16> samples((size_t)frames * channels);
    for (u32 i = 0; i < frames; ++i)
    {
        const s16 value = (s16)std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * frequency * i / rate));
        for (u32 c = 0; c < channels; ++c)
            samples[(size_t)i * channels + c] = value;
    }
    return samples;
}

// An Ogg Vorbis file made by the engine's recording encoder from mono samples at `rate`, on
// a silent device of its own.
inline std::string EncodeOgg(const std::vector<s16> &samples, u32 rate, f32 quality = 0.4f)
{
    SNDDevice encoder;
    encoder.SetBackEnd(SNDDevice::kBackEndSilent);
    encoder.Init();
    encoder.SetRecordingQuality(quality);
    encoder.LockMicrophoneBuffer();
    encoder.GetMicrophoneBuffer().Append((u32)(samples.size() * 2), samples.data());
    encoder.UnlockMicrophoneBuffer();
    if (!encoder.EncodeRecording(rate))
        return std::string();
    const Buffer &out = encoder.GetRecordingEncoded();
    return std::string((const char *)out.GetData(), out.GetSize());
}

// An Ogg Vorbis file of `channels` channels, each a 440 Hz tone at `rate`, written by
// libvorbisenc (the recording encoder writes mono only). Empty when it cannot be encoded.
inline std::string EncodeVorbis(u32 channels, u32 rate, f32 seconds)
{
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, (long)channels, (long)rate, 0.2f) != 0)
    {
        vorbis_info_clear(&info);
        return std::string();
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    std::string out;
    auto takePages = [&](int (*take)(ogg_stream_state *, ogg_page *))
    {
        ogg_page page;
        while (take(&stream, &page))
        {
            out.append((const char *)page.header, (size_t)page.header_len);
            out.append((const char *)page.body, (size_t)page.body_len);
        }
    };
    ogg_packet headers[3];
    vorbis_analysis_headerout(&dsp, &comment, &headers[0], &headers[1], &headers[2]);
    for (ogg_packet &header : headers)
        ogg_stream_packetin(&stream, &header);
    takePages(ogg_stream_flush);

    const std::vector<s16> tone = Tone(440, seconds, rate);
    for (size_t done = 0;;)
    {
        const size_t n = std::min<size_t>(1024, tone.size() - done);
        if (n)
        {
            float **buffers = vorbis_analysis_buffer(&dsp, (int)n);
            for (u32 c = 0; c < channels; ++c)
            {
                for (size_t i = 0; i < n; ++i)
                    buffers[c][i] = tone[done + i] / 32768.0f;
            }
        }
        vorbis_analysis_wrote(&dsp, (int)n);
        done += n;
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet))
            {
                ogg_stream_packetin(&stream, &packet);
                takePages(ogg_stream_pageout);
            }
        }
        if (n == 0)
            break;
    }
    takePages(ogg_stream_flush);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// The standard output of a shell command, with its exit status.
inline std::string Run(const std::string &command, int *status = nullptr)
{
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char piece[4096];
    size_t got;
    while ((got = std::fread(piece, 1, sizeof(piece), pipe)) > 0)
        out.append(piece, got);
    const int result = pclose(pipe);
    if (status)
        *status = result;
    return out;
}

// What `oggdec -R` writes for the data: raw signed 16-bit little-endian PCM.
inline std::string OggdecRaw(const std::string &ogg)
{
    TestTempDir dir;
    TestTempDir::WriteFile(dir / "in.ogg", ogg);
    SoundTest::Run("oggdec --quiet -R -o '" + (dir / "out.raw") + "' '" + (dir / "in.ogg") + "'");
    return TestTempDir::ReadFile(dir / "out.raw");
}

// A figure of `sox FILE -n trim START LENGTH stat` ("Rough   frequency", "Maximum amplitude",
// "Length (seconds)"...); NaN when sox did not give it.
inline double SoxStat(const std::string &file, const std::string &figure, double start = 0.0,
                      double length = -1.0)
{
    std::string command = "sox '" + file + "' -n";
    if (length > 0.0)
        command += " trim " + std::to_string(start) + " " + std::to_string(length);
    const std::string out = Run(command + " stat 2>&1");
    const size_t at = out.find(figure + ":");
    return at == std::string::npos ? NAN : std::atof(out.c_str() + at + figure.size() + 1);
}

// The samples of a mono 16-bit WAV file, decoded by sox.
inline std::vector<s16> WaveSamples(const std::string &file)
{
    const std::string raw = Run("sox '" + file + "' -t raw -e signed -b 16 -c 1 -L - 2>/dev/null");
    std::vector<s16> samples(raw.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (s16)(u16)((u8)raw[2 * i] | (u8)raw[2 * i + 1] << 8);
    return samples;
}

// The sample of a WAV file where its sound starts (the first sample above a tenth of the
// loudest): the device opens before the test starts playing, later on a loaded machine.
inline size_t Onset(const std::vector<s16> &samples, s32 &peak)
{
    peak = 0;
    for (s16 s : samples)
        peak = std::max<s32>(peak, std::abs((s32)s));
    size_t start = 0;
    while (start < samples.size() && std::abs((s32)samples[start]) <= peak / 10)
        ++start;
    return start;
}

// Just past the last sample above a tenth of `peak`: where the sound stops. The device
// goes on writing silence until it closes, longer on a loaded machine.
inline size_t EndOfSound(const std::vector<s16> &samples, s32 peak)
{
    size_t end = samples.size();
    while (end > 0 && std::abs((s32)samples[end - 1]) <= peak / 10)
        --end;
    return end;
}

// The pitch of the tone in samples [from, to) of a 44.1-kHz recording, from the spans between
// rising crossings of a tenth of `peak` (a trigger with hysteresis, which dither noise does not
// cross): the median span, then the mean of the spans near it. A gap in the sound, or a jump
// where the player caught up, makes one odd span among many and moves neither. NaN without
// three cycles.
inline double TonePitch(const std::vector<s16> &samples, size_t from, size_t to, s32 peak)
{
    std::vector<size_t> spans;
    bool high = false;
    size_t last = 0;
    bool seen = false;
    for (size_t i = from; i < to && i < samples.size(); ++i)
    {
        const s32 s = samples[i];
        if (!high && s > peak / 10)
        {
            high = true;
            if (seen)
                spans.push_back(i - last);
            last = i;
            seen = true;
        }
        else if (high && s < -peak / 10)
            high = false;
    }
    if (spans.size() < 3)
        return NAN;
    std::vector<size_t> sorted = spans;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double median = (double)sorted[sorted.size() / 2];
    double total = 0.0;
    size_t count = 0;
    for (size_t span : spans)
        if (span > median * 0.75 && span < median * 1.25)
        {
            total += (double)span;
            ++count;
        }
    return 44100.0 * (double)count / total;
}

// Waits up to `seconds` (the tests' bound by default) for `condition`, testing it every
// millisecond.
inline bool WaitFor(const std::function<bool()> &condition, double seconds = testwait::kSeconds)
{
    return testwait::Until(condition, {}, seconds);
}

inline void Sleep(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// A file of the committed fixtures (data/make-fixtures.sh makes them).
inline std::string Fixture(const std::string &name)
{
    const char *root = std::getenv("QEL_SOURCE_ROOT");
    std::string folder =
        root ? std::string(root) + "/tests/EngineCore/LowLevel/Sound" : std::string(__FILE__);
    if (!root)
        folder = folder.substr(0, folder.find_last_of('/'));
    return folder + "/data/" + name;
}
} // namespace SoundTest

// The OpenAL sources behind the device's channels, read back through OpenAL.
struct OpenALSources
{
    static ALuint Source(s32 channel) { return SNDDeviceOpenAL::GetSource((u32)channel); }
    static ALint SourceInt(s32 channel, ALenum parameter)
    {
        ALint value = 0;
        alGetSourcei(Source(channel), parameter, &value);
        return value;
    }
    static f32 SourceFloat(s32 channel, ALenum parameter)
    {
        ALfloat value = 0.0f;
        alGetSourcef(Source(channel), parameter, &value);
        return value;
    }
    static Vector3 SourcePosition(s32 channel)
    {
        Vector3 p = {0, 0, 0};
        alGetSource3f(Source(channel), AL_POSITION, &p.x, &p.y, &p.z);
        return p;
    }
    static ALint BufferInt(u32 buffer, ALenum parameter)
    {
        ALint value = 0;
        alGetBufferi(buffer, parameter, &value);
        return value;
    }
};

// A sound device on OpenAL Soft's null driver, its sources read back through OpenAL, and
// the log lines of the test.
class OpenALDeviceFixture : public ::testing::Test, public OpenALSources
{
  protected:
    void SetUp() override
    {
        QEL_USE_SOUND_DRIVER(SoundTest::Driver::Null);
        ASSERT_TRUE(device.Init());
        log.Clear();
    }
    void TearDown() override { device.Shutdown(); }

    // A device buffer of a mono tone.
    u32 ToneBuffer(f32 seconds, u32 rate = 22050, f32 frequency = 440.0f)
    {
        const std::vector<s16> pcm = SoundTest::Tone(frequency, seconds, rate);
        u32 buffer = 0;
        EXPECT_TRUE(device.CreateBuffer(buffer, pcm.data(), (u32)(pcm.size() * 2), true, 1, rate));
        return buffer;
    }
    // A sound of its own over a new tone buffer, released by the fixture.
    SNDSound *ToneSound(f32 seconds, u32 rate = 22050)
    {
        sounds.emplace_back(new SNDSound());
        const u32 buffer = ToneBuffer(seconds, rate);
        sounds.back()->AttachBuffer(buffer, device.GetBufferDuration(buffer));
        return sounds.back().get();
    }
    // A music of its own over Ogg Vorbis data that the fixture keeps.
    SNDMusic *Music(const std::string &ogg)
    {
        oggData.push_back(ogg);
        u32 stream = 0;
        if (!device.CreateMusicStream(stream, oggData.back().data(), (u32)oggData.back().size()))
            return nullptr;
        musics.emplace_back(new SNDMusic());
        musics.back()->AttachStream(stream);
        return musics.back().get();
    }
    // Plays `sound` where the HUD would: no position, no distance, full length.
    s32 Play(SNDSound *sound, f32 volume = 1.0f, bool loop = false)
    {
        return device.PlaySound(sound, volume, loop, 0.5f, nullptr, 0.0f, 1.0f, 0.0f);
    }

    SNDDevice device;
    LogCapture log;
    // Sounds and musics only reach the kernel's device on destruction; this device's
    // shutdown removes their buffers and streams.
    std::vector<std::unique_ptr<SNDSound>> sounds;
    std::vector<std::unique_ptr<SNDMusic>> musics;
    std::list<std::string> oggData;
};

// A started kernel whose sound device plays on OpenAL Soft's null driver: for sounds,
// musics and banks loaded through the resource factory.
class KernelSoundFixture : public KernelFixture, public OpenALSources
{
  protected:
    explicit KernelSoundFixture(SoundTest::Driver chosen = SoundTest::Driver::Null) : driver(chosen) {}
    void SetUp() override
    {
        KernelFixture::SetUp();
        QEL_USE_SOUND_DRIVER(driver);
        device = DeviceContext::Get().soundDevice;
        ASSERT_TRUE(device->Init());
        factory = kernel->GetResourceFactory();
        log.Clear();
    }
    void TearDown() override
    {
        // Completes what is still decoding before the kernel goes.
        while (factory && factory->ReleasePendingResources() != 0)
            SoundTest::Sleep(0.001);
        KernelFixture::TearDown();
    }

    // A WAV image of a mono 16-bit tone.
    static std::string WaveTone(f32 seconds, u32 rate = 22050, f32 frequency = 440.0f)
    {
        const std::vector<s16> pcm = SoundTest::Tone(frequency, seconds, rate);
        const u32 data = (u32)pcm.size() * 2;
        auto u32le = [](u32 v) {
            return std::string{(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)};
        };
        std::string bytes = "RIFF" + u32le(36 + data) + "WAVEfmt " + u32le(16) +
                            std::string("\x01\x00\x01\x00", 4) + u32le(rate) + u32le(rate * 2) +
                            std::string("\x02\x00\x10\x00", 4) + "data" + u32le(data);
        bytes.append((const char *)pcm.data(), data);
        return bytes;
    }
    // A mono Ogg Vorbis tone by the engine's encoder.
    static std::string OggTone(f32 seconds, u32 rate = 22050, f32 frequency = 440.0f)
    {
        return SoundTest::EncodeOgg(SoundTest::Tone(frequency, seconds, rate), rate);
    }
    // Resources/<folder>/<name>.<extension> below the data path.
    bool WriteResource(const std::string &folder, const std::string &name, const std::string &extension,
                       const std::string &bytes)
    {
        return WriteData("Resources/" + folder + "/" + name + "." + extension, bytes);
    }
    template <typename T> T *Get(u32 type, const char *name)
    {
        return static_cast<T *>(factory->GetResource(type, String(name)));
    }

    SoundTest::Driver driver;
    SNDDevice *device = nullptr;
    ResourceFactory *factory = nullptr;
};
