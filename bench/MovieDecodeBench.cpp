// A 640 x 480, 25 frames-per-second Theora movie decoded and converted through the movie's
// player-thread steps (decode, then conversion into its frame buffer), beside a plain loop
// of theora_decode_packetin, theora_decode_YUVout and the same conversion formula over the
// planes. Milliseconds per frame for both and their ratio (goal: at most 1.2x).
// Then sound tracks that ask much of the audio step, each movie loaded and played for 30
// frame periods with its sound taken as the sound device takes it, its sound pages written
// 1, 2, 4 and 8 times: a mono 8 kHz track whose header claims 255 channels at 192 kHz, and a
// stereo one at 192 kHz whose frames lie 20 s apart. Milliseconds per kilobyte of movie
// (goal: flat as the copies double: time in proportion to the bytes).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchTempFolder.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Movie/MOVDevice.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MovieTestSupport.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

namespace
{
typedef std::chrono::steady_clock Clock;
constexpr u32 kFrames = 100;
constexpr int kRuns = 5;

double Since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The movie of the file at `path`, taken from the player thread once its file is read
// whole, so that the benchmark runs its steps; null when it does not open.
MOVMovie *OpenDetached(const std::string &path)
{
    MOVDevice *movies = DeviceContext::Get().movieDevice;
    MOVMovie *movie = movies->CreateExternalMovie(String(("file://" + path).c_str()));
    if (!movie)
        return nullptr;
    movies->UnregisterMovie(movie);
    for (int i = 0; i < 2000 && movie->IsFileStreamed(); ++i)
        usleep(1000);
    return movie;
}

// The movie's own steps over every frame; ms per frame, or -1.
double ThroughMovie(const std::string &path)
{
    MOVMovie *movie = OpenDetached(path);
    if (!movie)
        return -1.0;
    double ms = 0.0;
    u32 frames = 0;
    while (!movie->IsPaused() && frames < kFrames + 10)
    {
        const Clock::time_point start = Clock::now();
        movie->LockDecoder();
        movie->AdvanceClock(0.04);
        movie->DecodeVideo();
        movie->ConvertFrame();
        movie->UnlockDecoder();
        ms += Since(start);
        frames += movie->IsFrameReady();
        // The upload (the main thread's share) stays out of the figure.
        movie->Pause();
        movie->GetTexture();
        movie->Play();
        if (movie->GetPlaybackProgress() >= 1.0f)
            break;
    }
    movie->Release();
    return frames ? ms / frames : -1.0;
}

// libtheora's calls and the conversion formula over the planes; ms per frame.
double Plain(const std::string &bytes)
{
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char *into = ogg_sync_buffer(&sync, (long)bytes.size());
    std::copy(bytes.begin(), bytes.end(), into);
    ogg_sync_wrote(&sync, (long)bytes.size());
    ogg_page page;
    ogg_packet packet;
    ogg_stream_state stream;
    bool found = false;
    while (ogg_sync_pageout(&sync, &page) > 0)
    {
        if (!found)
        {
            ogg_stream_init(&stream, ogg_page_serialno(&page));
            found = true;
        }
        ogg_stream_pagein(&stream, &page);
    }
    theora_info info;
    theora_comment comment;
    theora_state state;
    theora_info_init(&info);
    theora_comment_init(&comment);
    for (int i = 0; i < 3 && ogg_stream_packetout(&stream, &packet) > 0; ++i)
        theora_decode_header(&info, &comment, &packet);
    theora_decode_init(&state, &info);
    int level = 0;
    theora_control(&state, TH_DECCTL_GET_PPLEVEL_MAX, &level, sizeof(level));
    theora_control(&state, TH_DECCTL_SET_PPLEVEL, &level, sizeof(level));
    const u32 width = info.width, height = info.height, pitch = 1024 * 4;
    std::vector<u8> frame((size_t)pitch * 512);
    double ms = 0.0;
    u32 frames = 0;
    while (ogg_stream_packetout(&stream, &packet) > 0)
    {
        const Clock::time_point start = Clock::now();
        theora_decode_packetin(&state, &packet);
        yuv_buffer yuv;
        theora_decode_YUVout(&state, &yuv);
        for (u32 r = 0; r < height; ++r)
        {
            const u32 k = height - 1 - r;
            const u8 *luma = yuv.y + (long)k * yuv.y_stride;
            const u8 *cb = yuv.u + (long)(k / 2) * yuv.uv_stride, *cr = yuv.v + (long)(k / 2) * yuv.uv_stride;
            u8 *out = frame.data() + (size_t)r * pitch;
            for (u32 x = 0; x < width; ++x, out += 4)
            {
                const s32 y = luma[x], u = (s32)cb[x / 2] - 128, v = (s32)cr[x / 2] - 128;
                const s32 c[3] = {y + ((91881 * v) >> 16), y - ((22553 * u) >> 16) - ((46801 * v) >> 16),
                                  y + ((116129 * u) >> 16)};
                for (int i = 0; i < 3; ++i)
                    out[i] = (u8)(c[i] < 0 ? 0 : (c[i] > 255 ? 255 : c[i]));
            }
        }
        ms += Since(start);
        ++frames;
    }
    benchmark::DoNotOptimize(frame.data());
    theora_clear(&state);
    theora_comment_clear(&comment);
    theora_info_clear(&info);
    ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    return frames ? ms / frames : -1.0;
}

// The kernel with a headless 64 x 64 graphics device for the movies' textures; false, with
// the reason given to the benchmark and nothing left running, when it cannot start.
bool StartKernel(benchmark::State &state, const BenchTempFolder &folder)
{
    Kernel *kernel = Kernel::GetInstance();
    DeviceContext::Install(*kernel);
    if (!folder.Made() || !kernel->Init(1))
    {
        state.SkipWithError("no work folder or kernel");
        return false;
    }
    PlatformSettings::Get().headless = true;
    if (!PlatformEvents::Init() ||
        !DeviceContext::Get().graphicsDevice->Init(0, 0, 64, 64, false, 1, 0, true, nullptr, false, false))
    {
        state.SkipWithError("no headless device");
        kernel->Shutdown();
        return false;
    }
    return true;
}

void StopKernel()
{
    Kernel::GetInstance()->Shutdown();
    PlatformEvents::Shutdown();
}

bool WriteMovieFile(const std::string &path, const std::string &bytes)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    const bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file)
        std::fclose(file);
    return written;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_TheoraMovieFrame(benchmark::State &state)
{
    const BenchTempFolder folder("movie-bench");
    if (!StartKernel(state, folder))
        return;
    MovieTest::MovieSettings settings;
    settings.width = 640;
    settings.height = 480;
    settings.frames = kFrames;
    settings.channels = 0;
    const std::string bytes = MovieTest::WriteMovie(settings);
    const std::string path = folder / "bench.ogg";
    const bool written = WriteMovieFile(path, bytes);
    for (auto _ : state)
    {
        std::vector<double> engine, plain;
        for (int i = 0; written && i < kRuns; ++i)
        {
            engine.push_back(ThroughMovie(path));
            plain.push_back(Plain(bytes));
        }
        if (!written || *std::min_element(engine.begin(), engine.end()) < 0 ||
            *std::min_element(plain.begin(), plain.end()) < 0)
        {
            state.SkipWithError("a decode failed");
            break;
        }
        const double e = Median(engine), p = Median(plain);
        state.counters["movie_ms_per_frame"] = e;
        state.counters["plain_ms_per_frame"] = p;
        state.counters["movie_vs_plain"] = e / p;
        printf("640 x 480 Theora, %u frames, median of %d: movie steps %.3f ms/frame; plain libtheora loop "
               "%.3f ms/frame; %.2fx (goal <= 1.2x)\n",
               kFrames, kRuns, e, p, e / p);
    }
    StopKernel();
}
BENCHMARK(BM_TheoraMovieFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

// Loads the movie from `path` and plays 30 frame periods of 25 frames a second; after each,
// the sound device's share: a block of one or two channels is taken, a block of more stays.
// Milliseconds, or -1.
double LoadAndPlay(const std::string &path)
{
    const Clock::time_point start = Clock::now();
    MOVMovie *movie = OpenDetached(path);
    if (!movie)
        return -1.0;
    for (u32 i = 0; i < 30 && !movie->IsPaused(); ++i)
    {
        MovieTest::StepMovie(movie, 0.04);
        movie->GetTexture();
        movie->LockAudio();
        if (movie->GetAudioChannelCount() <= 2)
            movie->ClearAudio();
        movie->UnlockAudio();
    }
    movie->Release();
    return Since(start);
}

void BM_DemandingSoundTrack(benchmark::State &state)
{
    const bool manyChannels = state.range(0) == 0;
    const u32 copies = (u32)state.range(1);
    const BenchTempFolder folder("movie-bench");
    if (!StartKernel(state, folder))
        return;
    MovieTest::MovieSettings settings;
    settings.width = 32;
    settings.height = 32;
    settings.rate = 8000;
    if (manyChannels)
    {
        settings.fpsNumerator = 10;
        settings.frames = 4;
        settings.channels = 1;
    }
    else
    {
        settings.fpsNumerator = 1;
        settings.fpsDenominator = 20;
        settings.frames = 1;
        settings.channels = 2;
    }
    std::string bytes = MovieTest::WriteMovie(settings);
    if (manyChannels)
        bytes = MovieTest::WithAudioChannels(bytes, 255);
    bytes = MovieTest::WithAudioPagesRepeated(MovieTest::WithAudioRate(bytes, 192000), copies);
    const std::string path = folder / "track.ogg";
    const bool written = WriteMovieFile(path, bytes);
    for (auto _ : state)
    {
        const double ms = written ? LoadAndPlay(path) : -1.0;
        if (ms < 0.0)
        {
            state.SkipWithError("the movie did not open");
            break;
        }
        state.counters["movie_bytes"] = (double)bytes.size();
        state.counters["ms"] = ms;
        state.counters["ms_per_kb"] = ms * 1024.0 / (double)bytes.size();
        printf("%s, sound pages x%u, %zu bytes: %.1f ms, %.3f ms/KB\n",
               manyChannels ? "255 channels claimed at 192 kHz" : "stereo at 192 kHz, frames 20 s apart",
               copies, bytes.size(), ms, ms * 1024.0 / (double)bytes.size());
    }
    StopKernel();
}
BENCHMARK(BM_DemandingSoundTrack)
    ->ArgsProduct({{0, 1}, {1, 2, 4, 8}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
} // namespace
