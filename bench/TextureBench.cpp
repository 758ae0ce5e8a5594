// Textures on the headless device: a 2048 x 2048 JPEG texture loaded the engine's way (read,
// decoded on the decoder thread, mip chain made, every level uploaded) against libjpeg plus one
// glTexImage2D of level 0; and a 1024 x 1024 RGBA mip chain made by the engine's CPU resampling
// against glGenerateMipmap.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <GLES2/gl2.h>

#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "PlainJPEG.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

namespace
{
// Four timed loops share one Setup, which starts the kernel and the device and writes a generated
// JPEG into a temporary folder. Each benchmark asks Get() for it before its loop, so the start-up
// is not timed, and skips itself when `ready` is false. The two JPEG runs read the same file and
// the two mip runs upload the same pixel pattern, which keeps each pair comparable. Every pass
// calls glFinish, so the time covers the GL work and not just its submission.
const u32 kJpegSize = 2048;
const u32 kChainSize = 1024;

// The kernel with its device on the headless window, and the JPEG file, made once.
struct Setup
{
    std::string folder;
    std::string jpegPath;
    // Set only once the whole file is written; each early return of the constructor leaves it
    // false.
    bool ready = false;

    Setup()
    {
        // A writable array, because mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/qeltexturebench.XXXXXX";
        if (!mkdtemp(pattern))
            return;
        folder = pattern;
        Kernel *kernel = Kernel::GetInstance();
        GameContext::Install(*kernel);
        kernel->Init(1);
        kernel->SetDataPath(String(folder.c_str()));
        PlatformSettings::Get().headless = true;
        if (!PlatformEvents::Init() || !DeviceContext::Get().graphicsDevice->Init(
                                           0, 0, 64, 64, false, 1, 0, true, nullptr, false, false))
            return;
        // The fixed seed gives the same picture on every run. Red and green are gradients with
        // noise of 0 to 7 and 0 to 3 from the top bits of `seed`; blue is a board of 64-pixel
        // squares: x = 64, y = 0 gives 220, x = 64, y = 64 gives 40.
        std::vector<u8> rgb((size_t)kJpegSize * kJpegSize * 3);
        u32 seed = 12345;
        for (u32 y = 0; y < kJpegSize; ++y)
            for (u32 x = 0; x < kJpegSize; ++x)
            {
                seed = seed * 1664525u + 1013904223u;
                u8 *p = &rgb[((size_t)y * kJpegSize + x) * 3];
                p[0] = (u8)((x / 3 + y / 7) + (seed >> 29));
                p[1] = (u8)(((x * y) >> 9) + (seed >> 30));
                p[2] = (u8)(((x / 64 + y / 64) & 1) ? 220 : 40);
            }
        std::vector<u8> jpeg(rgb.size());
        // Goes in as the capacity of the buffer and comes back as the encoded size, which is what
        // gets written.
        u32 length = (u32)jpeg.size();
        if (!ImageUtils::EncodeJPG(kJpegSize, kJpegSize, 3, rgb.data(), jpeg.data(), &length, 90))
            return;
        jpegPath = folder + "/Bench.jpg";
        FILE *file = std::fopen(jpegPath.c_str(), "wb");
        if (!file)
            return;
        ready = std::fwrite(jpeg.data(), 1, length, file) == length;
        std::fclose(file);
    }
    ~Setup()
    {
        Kernel::GetInstance()->Shutdown();
        PlatformEvents::Shutdown();
        // The file goes first, since rmdir removes only an empty folder.
        if (!jpegPath.empty())
            unlink(jpegPath.c_str());
        if (!folder.empty())
            rmdir(folder.c_str());
    }
};

// Built on the first call and destroyed at process exit. A failed set-up is not tried again, so
// all the benchmarks then skip.
Setup &Get()
{
    static Setup setup;
    return setup;
}

GFXTexture *NewTexture()
{
    return static_cast<GFXTexture *>(
        Kernel::GetInstance()->GetResourceFactory()->CreateTemporaryResource(kResourceTexture));
}

// The file read and decoded by libjpeg alone, top-down rows.
bool PlainLoad(const std::string &path, std::vector<u8> &file, std::vector<u8> &out, u32 *width, u32 *height)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::fseek(f, 0, SEEK_END);
    file.resize((size_t)std::ftell(f));
    std::fseek(f, 0, SEEK_SET);
    const bool read = std::fread(file.data(), 1, file.size(), f) == file.size();
    std::fclose(f);
    if (!read)
        return false;
    return PlainDecode(file.data(), file.size(), out, width, height);
}
} // namespace

static void BM_JPEGTextureEngine(benchmark::State &state)
{
    Setup &setup = Get();
    if (!setup.ready)
    {
        state.SkipWithError("no headless device");
        return;
    }
    GFXTexture *texture = NewTexture();
    const String path(setup.jpegPath.c_str());
    for (auto _ : state)
    {
        bool ok = texture->LoadJPG(path);
        // The load completes on this thread by polling; the sleep between polls can add a little
        // over 100 microseconds to a pass.
        while (ok && !texture->FinishBackgroundLoad())
            usleep(100);
        glFinish();
        // 2048 is 2^11, so a full chain down to 1 x 1 has 12 levels.
        if (!ok || texture->GetMipLevels() != 12)
            state.SkipWithError("load failed");
    }
    // The texture left the factory's pending list when it completed.
    Kernel::GetInstance()->GetResourceFactory()->ReleasePendingResources();
    texture->Release();
}
// Wall time, because the CPU time of this thread would miss the decoder thread's work.
BENCHMARK(BM_JPEGTextureEngine)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_JPEGTextureLibjpegOneLevel(benchmark::State &state)
{
    Setup &setup = Get();
    if (!setup.ready)
    {
        state.SkipWithError("no headless device");
        return;
    }
    std::vector<u8> file, pixels;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Rows are packed without padding. At 2048 pixels a row is 6144 bytes and would also suit the
    // default alignment of 4; other widths might not.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (auto _ : state)
    {
        u32 width = 0, height = 0;
        if (!PlainLoad(setup.jpegPath, file, pixels, &width, &height))
            state.SkipWithError("decode failed");
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, (GLsizei)width, (GLsizei)height, 0, GL_RGB, GL_UNSIGNED_BYTE,
                     pixels.data());
        glFinish();
    }
    glDeleteTextures(1, &name);
}
BENCHMARK(BM_JPEGTextureLibjpegOneLevel)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_MipChainEngineResampling(benchmark::State &state)
{
    if (!Get().ready)
    {
        state.SkipWithError("no headless device");
        return;
    }
    std::vector<u8> pixels((size_t)kChainSize * kChainSize * 4);
    // A row is 4096 bytes, so i >> 12 is the row number. Without it all rows would be equal, as
    // 4096 * 31 is a multiple of 256; with it byte 0 is 0 and byte 4096 is 1.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (u8)(i * 31 + (i >> 12));
    GFXTexture *texture = NewTexture();
    for (auto _ : state)
    {
        if (!texture->Create(kPixelFormatRGBA, 0, 0, kChainSize, kChainSize, pixels.data(), 0, 0))
            state.SkipWithError("create failed");
        glFinish();
    }
    texture->Release();
}
BENCHMARK(BM_MipChainEngineResampling)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_MipChainGenerateMipmap(benchmark::State &state)
{
    if (!Get().ready)
    {
        state.SkipWithError("no headless device");
        return;
    }
    std::vector<u8> pixels((size_t)kChainSize * kChainSize * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (u8)(i * 31 + (i >> 12));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (auto _ : state)
    {
        // Making and deleting the name is timed here, while the engine's run keeps one texture
        // object for all passes.
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kChainSize, kChainSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.data());
        // Needs level 0 in place, from which it derives the ten levels from 512 down to 1.
        glGenerateMipmap(GL_TEXTURE_2D);
        glFinish();
        glDeleteTextures(1, &name);
    }
}
BENCHMARK(BM_MipChainGenerateMipmap)->Unit(benchmark::kMillisecond)->UseRealTime();
