// Screenshots of a headless 1024 x 600 frame: capture and encoding as BMP, TGA and JPEG, and
// the JPEG path beside libjpeg's own encoding of the same pixels at quality 90.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "PlainJPEG.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

namespace
{
const u32 kWidth = 1024;
const u32 kHeight = 600;

// A frame with detail everywhere: 7 x 5 blocks of smoothly changing colours, which fall
// across the JPEG blocks as a rendered scene's edges do.
void PaintFrame()
{
    glEnable(GL_SCISSOR_TEST);
    for (u32 y = 0; y < kHeight; y += 5)
        for (u32 x = 0; x < kWidth; x += 7)
        {
            glScissor((GLint)x, (GLint)y, 7, 5);
            glClearColor((x % 256) / 255.0f, (y % 256) / 255.0f, ((x * y / 97) % 256) / 255.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
    glDisable(GL_SCISSOR_TEST);
    glFinish();
}

// The kernel with its graphics device on the pbuffer, the frame drawn, and a game with a
// user whose host takes every screenshot; made once.
Game *SetUp()
{
    static Game *game = nullptr;
    if (game)
        return game;
    Kernel *kernel = Kernel::GetInstance();
    PlatformSettings::Get().headless = true;
    PlatformEvents::Init();
    GameContext::Install(*kernel);
    kernel->Init(1);
    GFXDevice *device = DeviceContext::Get().graphicsDevice;
    if (!device->Init(0, 0, kWidth, kHeight, true, 1, 0, false, nullptr, false, false))
        return nullptr;
    DeviceContext::Get().SetMainRenderTarget(device->GetMainRenderTarget());
    PaintFrame();
    // The first read-back waits for the drawing still queued in the driver: once here, so
    // that no benchmark pays for it.
    GFXPixelBuffer *warm = nullptr;
    if (GFXPixelBuffer::Create(kWidth * kHeight, GFXPixelBuffer::kFormatRGBA, &warm))
    {
        device->GetMainRenderTarget()->ReadPixels(warm, 0, 0, kWidth, kHeight);
        warm->Release();
    }
    game = Game::Create();
    game->CreatePlayer(game->GetDefaultUserID(), 0x80000000u, 0x80000000u);
    game->SetScreenshotCallback(
        [](GamePlayer *, const String &, Buffer &file, void *) { return file.GetSize() != 0; }, nullptr);
    return game;
}

void Screenshot(benchmark::State &state, const char *name)
{
    Game *game = SetUp();
    if (!game)
    {
        state.SkipWithError("no headless graphics device");
        return;
    }
    for (auto _ : state)
        if (!game->SaveScreenshot(String(name), false, 0, 0))
            state.SkipWithError("screenshot failed");
}

// The read-back alone, as the screenshots make it.
void BM_Capture(benchmark::State &state)
{
    if (!SetUp())
    {
        state.SkipWithError("no headless graphics device");
        return;
    }
    GFXPixelBuffer *buffer = nullptr;
    GFXPixelBuffer::Create(kWidth * kHeight, GFXPixelBuffer::kFormatRGBA, &buffer);
    for (auto _ : state)
        DeviceContext::Get().GetMainRenderTarget()->ReadPixels(buffer, 0, 0, kWidth, kHeight);
    buffer->Release();
}
BENCHMARK(BM_Capture)->Unit(benchmark::kMillisecond);

void BM_ScreenshotBMP(benchmark::State &state)
{
    Screenshot(state, "bench.bmp");
}
BENCHMARK(BM_ScreenshotBMP)->Unit(benchmark::kMillisecond);

void BM_ScreenshotTGA(benchmark::State &state)
{
    Screenshot(state, "bench.tga");
}
BENCHMARK(BM_ScreenshotTGA)->Unit(benchmark::kMillisecond);

void BM_ScreenshotJPEG(benchmark::State &state)
{
    Screenshot(state, "bench.jpg");
}
BENCHMARK(BM_ScreenshotJPEG)->Unit(benchmark::kMillisecond);

// libjpeg on the frame, whose rows the read-back gives bottom-up.
unsigned long LibjpegEncode(const u8 *rgb, unsigned char **out, unsigned long *size)
{
    return PlainEncode(rgb, kWidth, kHeight, true, out, size);
}

// The frame's pixels as R, G, B, read once.
const std::vector<u8> &FrameRGB()
{
    static std::vector<u8> rgb;
    if (rgb.empty() && SetUp())
    {
        GFXPixelBuffer *buffer = nullptr;
        if (GFXPixelBuffer::Create(kWidth * kHeight, GFXPixelBuffer::kFormatRGB, &buffer) &&
            DeviceContext::Get().GetMainRenderTarget()->ReadPixels(buffer, 0, 0, kWidth, kHeight))
            rgb.assign(buffer->data, buffer->data + kWidth * kHeight * 3);
        if (buffer)
            buffer->Release();
    }
    return rgb;
}

void BM_LibjpegEncode(benchmark::State &state)
{
    const std::vector<u8> &rgb = FrameRGB();
    for (auto _ : state)
    {
        unsigned char *out = nullptr;
        unsigned long size = 0;
        benchmark::DoNotOptimize(LibjpegEncode(rgb.data(), &out, &size));
        free(out);
    }
}
BENCHMARK(BM_LibjpegEncode)->Unit(benchmark::kMillisecond);

// The figure the goal is stated in: the JPEG screenshot's own work after the read-back
// (the whole screenshot less the read-back alone) over libjpeg's encoding of the same pixels,
// best of nine runs each, taken in turns. The whole screenshot is shown beside it.
void BM_JPEGRatioToLibjpeg(benchmark::State &state)
{
    Game *game = SetUp();
    const std::vector<u8> &rgb = FrameRGB();
    GFXPixelBuffer *capture = nullptr;
    if (!game || rgb.empty() ||
        !GFXPixelBuffer::Create(kWidth * kHeight, GFXPixelBuffer::kFormatRGBA, &capture))
    {
        state.SkipWithError("no headless graphics device");
        return;
    }
    GFXRenderTarget *target = DeviceContext::Get().GetMainRenderTarget();
    typedef std::chrono::steady_clock Clock;
    double ratio = 0.0, screenshotBest = 1e9, captureBest = 1e9, libjpegBest = 1e9;
    for (auto _ : state)
    {
        for (int run = 0; run < 9; ++run)
        {
            Clock::time_point t0 = Clock::now();
            game->SaveScreenshot(String("bench.jpg"), false, 0, 0);
            Clock::time_point t1 = Clock::now();
            target->ReadPixels(capture, 0, 0, kWidth, kHeight);
            Clock::time_point t2 = Clock::now();
            unsigned char *out = nullptr;
            unsigned long size = 0;
            LibjpegEncode(rgb.data(), &out, &size);
            free(out);
            Clock::time_point t3 = Clock::now();
            screenshotBest = std::min(screenshotBest, std::chrono::duration<double>(t1 - t0).count());
            captureBest = std::min(captureBest, std::chrono::duration<double>(t2 - t1).count());
            libjpegBest = std::min(libjpegBest, std::chrono::duration<double>(t3 - t2).count());
        }
        ratio = (screenshotBest - captureBest) / libjpegBest;
    }
    capture->Release();
    state.counters["jpeg_vs_libjpeg"] = ratio;
    printf("JPEG screenshot of 1024x600: %.2f ms (read-back %.2f ms, encoding %.2f ms); libjpeg alone on the "
           "same pixels: %.2f ms; encoding ratio %.2fx (goal <= 1.2x), whole screenshot %.2fx\n",
           screenshotBest * 1000.0, captureBest * 1000.0, (screenshotBest - captureBest) * 1000.0,
           libjpegBest * 1000.0, ratio, screenshotBest / libjpegBest);
}
BENCHMARK(BM_JPEGRatioToLibjpeg)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
