// Loading a 30-second stereo 44.1 kHz Ogg Vorbis sound through the resource factory (read,
// decode on the decoder thread, one buffer), beside the same file decoded by a plain loop of
// vorbisfile's ov_read into memory and one alBufferData call, on OpenAL Soft's null driver.
// The file is made once by sox and oggenc (scripts/install-deps.sh installs them).
#include <AL/al.h>
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

namespace
{
// Steady time never runs backwards, so a measured time can't be negative and -1 is free to mean
// failure.
typedef std::chrono::steady_clock Clock;
// Odd, so the median is one measured run: index 5 / 2 = 2 of the sorted times.
constexpr int kRuns = 5;

double Since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The sound resource through the factory until its buffer exists; ms, or -1.
double LoadThroughFactory(ResourceFactory *factory)
{
    const Clock::time_point start = Clock::now();
    Resource *sound = factory->GetResource(kResourceSound, String("long"));
    if (!sound)
        return -1.0;
    // Polls until nothing is pending; the short sleep leaves the processor to the decoder thread,
    // and the last one can add its length to the measured time.
    while (factory->ReleasePendingResources() != 0)
        usleep(50);
    const double ms = Since(start);
    // Checked after the clock has stopped, but before Release gives up the reference that keeps
    // the sound usable.
    const bool made = static_cast<SNDSound *>(sound)->GetBuffer() != 0;
    sound->Release();
    return made ? ms : -1.0;
}

// vorbisfile straight into memory, then one buffer; ms, or -1.
double LoadPlain(const std::string &path)
{
    const Clock::time_point start = Clock::now();
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0)
        return -1.0;
    const vorbis_info *info = ov_info(&file, -1);
    // ov_pcm_total counts samples per channel, so 30 s at 44.1 kHz stereo takes 1,323,000 * 2
    // channels * 2 bytes = 5,292,000 bytes.
    std::vector<char> pcm((size_t)ov_pcm_total(&file, -1) * info->channels * 2);
    size_t done = 0;
    int link = 0;
    long n;
    // ov_read may return less than asked, 0 at the end or a negative error, so `done` counts the
    // bytes really decoded. The arguments 0, 2, 1 ask for little-endian signed 16-bit samples,
    // matching the buffer formats below.
    while (done < pcm.size() &&
           (n = ov_read(&file, pcm.data() + done, (int)std::min<size_t>(32768, pcm.size() - done), 0, 2, 1,
                        &link)) > 0)
        done += (size_t)n;
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, info->channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(),
                 (ALsizei)done, (ALsizei)info->rate);
    // Comes after the last use of `info`, which belongs to `file`; it also closes the file that
    // ov_fopen opened.
    ov_clear(&file);
    const double ms = Since(start);
    const bool made = alGetError() == AL_NO_ERROR;
    alDeleteBuffers(1, &buffer);
    return made ? ms : -1.0;
}

// Takes a copy, so sorting leaves the caller's run order alone.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_LoadThirtySecondOggSound(benchmark::State &state)
{
    // Has to be set before OpenAL Soft picks its driver, hence ahead of any device work.
    setenv("ALSOFT_DRIVERS", "null", 1);
    // A writable array, because mkdtemp replaces the X's in place.
    char folder[] = "/tmp/qel-sound-bench-XXXXXX";
    if (!mkdtemp(folder))
    {
        state.SkipWithError("no work folder");
        return;
    }
    const std::string root = folder;
    const std::string path = root + "/Resources/Sounds/long.snd";
    const std::string make = "mkdir -p '" + root +
                             "/Resources/Sounds' && sox -n -r 44100 -c 2 -b 16 -t wav - "
                             "synth 30 sine 330 sine 660 vol 0.5 | oggenc --quiet --quality 4 -o '" +
                             path + "' -";
    Kernel *kernel = Kernel::GetInstance();
    DeviceContext::Install(*kernel);
    if (std::system(make.c_str()) != 0 || !kernel->Init(1))
    {
        state.SkipWithError("sox and oggenc are needed (scripts/install-deps.sh)");
        return;
    }
    kernel->SetDataPath(String((root + "/").c_str()));
    SNDDevice *device = DeviceContext::Get().soundDevice;
    if (!device->Init())
    {
        state.SkipWithError("no OpenAL device");
        kernel->Shutdown();
        return;
    }
    for (auto _ : state)
    {
        std::vector<double> engine, plain;
        // The two loaders alternate, so a drift in machine speed affects both alike.
        for (int i = 0; i < kRuns; ++i)
        {
            engine.push_back(LoadThroughFactory(kernel->GetResourceFactory()));
            plain.push_back(LoadPlain(path));
        }
        // The smallest time exposes a single -1, which a median could hide.
        if (*std::min_element(engine.begin(), engine.end()) < 0 ||
            *std::min_element(plain.begin(), plain.end()) < 0)
        {
            state.SkipWithError("a load failed");
            break;
        }
        const double e = Median(engine), p = Median(plain);
        state.counters["engine_ms"] = e;
        state.counters["plain_ms"] = p;
        state.counters["engine_vs_plain"] = e / p;
        printf("30 s stereo Ogg Vorbis sound, median of %d: resource factory %.1f ms; plain ov_read and "
               "alBufferData %.1f ms; %.2fx (goal <= 1.15x)\n",
               kRuns, e, p, e / p);
    }
    device->Shutdown();
    kernel->Shutdown();
    std::system(("rm -rf '" + root + "'").c_str());
}
// One iteration, since the body makes the file and starts and stops the kernel itself; the
// counters, not the reported time, hold the result.
BENCHMARK(BM_LoadThirtySecondOggSound)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
