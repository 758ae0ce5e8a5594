// The converter thread's pass in real time with 0, 1, 8 and 32 mixed decode streams of
// 11025 Hz voice: microseconds per pass and the CPU time of the passing thread per second of
// audio (CLOCK_THREAD_CPUTIME_ID), for the whole loop and for the passes alone. The passes
// run on the benchmark's thread as the converter's own loop runs them: a pass, then a 1 ms
// sleep. With no stream the figure is the loop's own cost (the sleep and the clock), which
// depends on the machine.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDStream.h"

namespace
{
constexpr u16 kRate = 11025;
constexpr double kAudioSeconds = 3.0;

double ThreadSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

// The ADPCM of a voice-like tone, coded by an encode stream.
std::string Voice(double seconds)
{
    std::vector<s16> pcm((size_t)(seconds * kRate));
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = (s16)(8000.0 * std::sin(2.0 * M_PI * 220.0 * (double)i / kRate) *
                       (0.6 + 0.4 * std::sin(2.0 * M_PI * 3.0 * (double)i / kRate)));
    SNDStream encoder;
    encoder.SetMode(SNDStream::kModeEncode);
    encoder.SetChannelCount(1);
    encoder.SetSampleRate(kRate);
    encoder.SetQuality(0.5f);
    encoder.InitEncoder();
    encoder.AppendInput((u32)(pcm.size() * 2), pcm.data());
    std::string coded;
    for (int step = 0; step < 1000; ++step)
    {
        encoder.Encode();
        Buffer &out = encoder.GetOutput()->data;
        if (out.GetSize() == 0)
            break;
        coded.append((const char *)out.GetData(), out.GetSize());
        encoder.Consume(out.GetSize());
    }
    return coded;
}

void BM_ConverterPasses(benchmark::State &state)
{
    const int count = (int)state.range(0);
    const std::string coded = Voice(kAudioSeconds + 0.5);
    for (auto _ : state)
    {
        SNDDevice device;
        SNDConverterThread &converter = device.GetConverterThread();
        converter.SetManualPasses(true);
        std::vector<std::unique_ptr<SNDStream>> streams;
        for (int i = 0; i < count; ++i)
        {
            streams.emplace_back(new SNDStream());
            SNDStream *stream = streams.back().get();
            stream->SetMode(SNDStream::kModeDecode | SNDStream::kModeMixed);
            stream->SetChannelCount(1);
            stream->SetSampleRate(kRate);
            converter.AddStream(stream);
        }
        // The voice comes as from peers that keep a quarter of a second ahead: a stream
        // keeps half a second waiting.
        const double bytesPerSecond = 260.0 * kRate / 512.0;
        size_t sent = 0;
        const auto start = std::chrono::steady_clock::now();
        const auto feed = [&](std::chrono::steady_clock::time_point now)
        {
            const double ahead = std::chrono::duration<double>(now - start).count() + 0.25;
            const size_t due = std::min(coded.size(), (size_t)(ahead * bytesPerSecond));
            if (due <= sent)
                return;
            for (auto &stream : streams)
                stream->AppendInput((u32)(due - sent), coded.data() + sent);
            sent = due;
        };
        feed(start);
        const double cpuStart = ThreadSeconds();
        double passSeconds = 0.0;
        double passCPU = 0.0;
        u64 passes = 0;
        auto last = start;
        const auto end = last + std::chrono::duration<double>(kAudioSeconds);
        while (last < end)
        {
            const auto now = std::chrono::steady_clock::now();
            feed(now);
            const double passStart = ThreadSeconds();
            converter.RunPass(std::chrono::duration<double>(now - last).count());
            passSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - now).count();
            passCPU += ThreadSeconds() - passStart;
            last = now;
            ++passes;
            // The streaming slot drains the mix.
            SNDStreamBlock *mix = converter.GetOutput();
            mix->mutex.Lock();
            mix->data.SetSize(0);
            mix->mutex.Unlock();
            usleep(1000);
        }
        const double cpu = ThreadSeconds() - cpuStart;
        state.counters["us_per_pass"] = passSeconds / (double)passes * 1e6;
        state.counters["cpu_percent_of_a_core"] = cpu / kAudioSeconds * 100.0;
        state.counters["pass_cpu_percent"] = passCPU / kAudioSeconds * 100.0;
        state.counters["passes"] = (double)passes;
        for (auto &stream : streams)
            converter.RemoveStream(stream.get());
    }
}
BENCHMARK(BM_ConverterPasses)->Arg(0)->Arg(1)->Arg(8)->Arg(32)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
