// The script package "pixelmap" from Lua on the headless device: pixelmap.saveToTexture of a
// 1024 x 1024 map as JPEG (the encoding and the hand-over to the cache), beside libjpeg
// compressing the same pixels at quality 90 in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "PlainJPEG.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"
#include "ScriptBenchSupport.h"

namespace
{
const u16 kSide = 1024;

// The cache service takes the encoded bytes and keeps nothing, so only the engine's own
// work is timed.
bool TakeStored(const String &, const Buffer &data, void *)
{
    return data.GetSize() > 0;
}

// A picture with smooth areas and edges, as drawn maps have: gradients crossed by bands.
u32 PixelAt(u32 x, u32 y)
{
    const u32 band = ((x / 37) ^ (y / 53)) & 1 ? 0x40 : 0;
    return (((x * 255 / kSide) ^ band) & 0xFF) << 24 | (((y * 255 / kSide) + band) & 0xFF) << 16 |
           (((x + y) * 127 / kSide) & 0xFF) << 8 | 0xFF;
}

void BM_SaveJPEGRatioToLibjpeg(benchmark::State &state)
{
    ScriptBench bench;
    PlatformSettings::Get().headless = true;
    if (!bench.Start({AIScriptAPI::GetPixelMapPackage()}) || !PlatformEvents::Init() ||
        !DeviceContext::Get().graphicsDevice->Init(0, 0, 64, 64, false, 1, 0, true, nullptr, false, false))
    {
        state.SkipWithError("no headless device");
        return;
    }
    Kernel::GetInstance()->GetServices().cacheStore.Set(TakeStored, nullptr);
    GFXPixelMap *map = static_cast<GFXPixelMap *>(
        Kernel::GetInstance()->GetResourceFactory()->CreateResource(kResourcePixelMap, String("BenchMap")));
    std::vector<u32> pixels((size_t)kSide * kSide);
    std::vector<u8> rgb(pixels.size() * 3);
    for (u32 y = 0; y < kSide; ++y)
        for (u32 x = 0; x < kSide; ++x)
        {
            const u32 pixel = PixelAt(x, y);
            pixels[(size_t)y * kSide + x] = pixel;
            for (u32 c = 0; c < 3; ++c)
                rgb[((size_t)y * kSide + x) * 3 + c] = (u8)(pixel >> (24 - 8 * c));
        }
    if (!map || !map->Resize(kSide, kSide) || !map->Lock())
    {
        state.SkipWithError("no pixel map");
        return;
    }
    map->SetPixels(pixels.data());
    map->Unlock();
    const char *const script =
        "local h = pixelmap.getResourceHandle ( 'BenchMap' )\n"
        "if not pixelmap.saveToTexture ( h, 'BenchMap.jpg' ) then error ( 'not saved' ) end";
    typedef std::chrono::steady_clock Clock;
    double engineBest = 1e9, libjpegBest = 1e9;
    for (auto _ : state)
    {
        // Best of nine runs each, taken in turns.
        for (int run = 0; run < 9; ++run)
        {
            const double engine = bench.Run(script);
            const Clock::time_point t0 = Clock::now();
            unsigned char *out = nullptr;
            unsigned long size = 0;
            const bool plain = PlainEncode(rgb.data(), kSide, kSide, false, &out, &size) > 0;
            free(out);
            const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
            if (engine < 0 || !plain)
            {
                state.SkipWithError("an encoder failed");
                break;
            }
            engineBest = std::min(engineBest, engine);
            libjpegBest = std::min(libjpegBest, seconds);
        }
    }
    const double ratio = engineBest / libjpegBest;
    state.counters["engine_vs_libjpeg"] = ratio;
    printf("pixelmap.saveToTexture of 1024x1024 as JPEG from Lua: %.2f ms; libjpeg at quality 90 on the same "
           "pixels: %.2f ms; %.2fx its time (goal <= 1.3x)\n",
           engineBest * 1000.0, libjpegBest * 1000.0, ratio);
    map->Release();
    Kernel::GetInstance()->GetServices().cacheStore.Set(nullptr, nullptr);
    bench.Stop();
    PlatformEvents::Shutdown();
}
BENCHMARK(BM_SaveJPEGRatioToLibjpeg)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
