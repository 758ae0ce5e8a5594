// Pixel maps on the headless device: Unlock of a changed 1024 x 1024 map (one whole upload
// through the map's dynamic texture) against one glTexSubImage2D of the same pixels into a
// texture of the same size, and Blur(2) of a 512 x 512 map.
#include <benchmark/benchmark.h>

#include <vector>

#include <GLES2/gl2.h>

#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

namespace
{
const u16 kUploadSide = 1024;
const u16 kBlurSide = 512;

// The kernel with its device on the headless window, made once.
struct Setup
{
    bool ready = false;
    Setup()
    {
        Kernel *kernel = Kernel::GetInstance();
        GameContext::Install(*kernel);
        kernel->Init(1);
        PlatformSettings::Get().headless = true;
        ready = PlatformEvents::Init() && DeviceContext::Get().graphicsDevice->Init(
                                              0, 0, 64, 64, false, 1, 0, true, nullptr, false, false);
    }
    ~Setup()
    {
        Kernel::GetInstance()->Shutdown();
        PlatformEvents::Shutdown();
    }
};

Setup &Get()
{
    static Setup setup;
    return setup;
}

// A locked map of that side with a pattern drawn into it, or null.
GFXPixelMap *NewMap(u16 side)
{
    GFXPixelMap *map = static_cast<GFXPixelMap *>(
        Kernel::GetInstance()->GetResourceFactory()->CreateTemporaryResource(kResourcePixelMap));
    if (!map || !map->Resize(side, side) || !map->Lock())
    {
        if (map)
            map->Release();
        return nullptr;
    }
    std::vector<u32> pixels((size_t)side * side);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (u32)(i * 2654435761u);
    map->SetPixels(pixels.data());
    return map;
}
} // namespace

static void BM_PixelMapUnlock(benchmark::State &state)
{
    GFXPixelMap *map = Get().ready ? NewMap(kUploadSide) : nullptr;
    if (!map)
    {
        state.SkipWithError("no headless device");
        return;
    }
    map->Unlock();
    for (auto _ : state)
    {
        // One changed pixel makes the next Unlock send the whole picture.
        map->Lock();
        map->SetPixel(7, 7, 0x11223344);
        map->Unlock();
        glFinish();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kUploadSide * kUploadSide * 4);
    map->Release();
}
BENCHMARK(BM_PixelMapUnlock)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_PixelMapGLTexSubImage(benchmark::State &state)
{
    GFXPixelMap *map = Get().ready ? NewMap(kUploadSide) : nullptr;
    if (!map)
    {
        state.SkipWithError("no headless device");
        return;
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kUploadSide, kUploadSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (auto _ : state)
    {
        glBindTexture(GL_TEXTURE_2D, name);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kUploadSide, kUploadSide, GL_RGBA, GL_UNSIGNED_BYTE,
                        map->GetPixels());
        glFinish();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kUploadSide * kUploadSide * 4);
    glDeleteTextures(1, &name);
    map->Release();
}
BENCHMARK(BM_PixelMapGLTexSubImage)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_PixelMapBlur2(benchmark::State &state)
{
    GFXPixelMap *map = Get().ready ? NewMap(kBlurSide) : nullptr;
    if (!map)
    {
        state.SkipWithError("no headless device");
        return;
    }
    for (auto _ : state)
        map->Blur(2);
    map->Release();
}
BENCHMARK(BM_PixelMapBlur2)->Unit(benchmark::kMillisecond);
