// The device's textures and the window target's read-back on the headless device, each beside
// the same work done with bare GL calls: a 1024 x 1024 RGBA texture with its mip chain and a
// DXT1 texture of the same size uploaded through CreateTexture, and the whole 1024 x 600 frame
// read back through ReadPixels as RGBA and as RGB (read as RGBA and packed).
#include <benchmark/benchmark.h>

#include <vector>

#include <GLES2/gl2.h>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "HeadlessSceneSupport.h"

namespace
{
// Compares texture upload and frame read-back through the engine with direct GL calls on the same
// amount of data. One static Setup, built on first use, owns the headless kernel and both mip
// chains. Each case asks for it before its timed loop, so start-up is not measured, and skips
// itself if the device did not start. The registered functions mostly just pick a format for a
// shared body, and the plain GL cases draw on the context that the kernel start leaves current.
const u32 kSide = 1024;
// A full chain from 1024 down to 1: 1024 is 2^10, so there are 10 halvings plus the base level. It
// must change along with kSide.
const u32 kLevels = 11;
const u16 kFrameWidth = 1024;
const u16 kFrameHeight = 600;
const GLenum kCompressedDXT1 = 0x83F0;

u32 Side(u32 level)
{
    // The shift would give 0 once level passes 10, and a mip level is never smaller than 1.
    const u32 side = kSide >> level;
    return side ? side : 1;
}

u32 LevelBytes(u8 format, u32 level)
{
    const u32 side = Side(level);
    // DXT1 stores 4 x 4 pixel blocks of 8 bytes, and a partly filled block takes full space. Side
    // 1024 gives 256 x 256 x 8 = 524,288 bytes, while sides 4, 2 and 1 each take 8.
    if (format == kPixelFormatDXT1)
        return ((side + 3) / 4) * ((side + 3) / 4) * 8;
    return side * side * 4;
}

// The kernel with its device on a headless window of the frame's size, and the two chains.
struct Setup
{
    // Becomes true only at the end of the constructor. While it is false the chains are empty and
    // must not be uploaded.
    bool ready = false;
    std::vector<u8> rgba;
    std::vector<u8> dxt1;

    Setup()
    {
        if (!StartHeadlessKernel(kFrameWidth, kFrameHeight))
            return;
        u32 seed = 12345;
        // Levels are appended largest first with no gaps, the layout PlainUpload steps through.
        // The totals are 5,592,404 bytes of RGBA and 699,064 of DXT1.
        for (u32 level = 0; level < kLevels; ++level)
        {
            for (u32 i = 0, bytes = LevelBytes(kPixelFormatRGBA, level); i < bytes; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                // The top byte is taken because the low bits of this generator repeat quickly.
                // Random bytes will do for DXT1 as well, since any 8 bytes form a decodable block.
                rgba.push_back(u8(seed >> 24));
            }
            for (u32 i = 0, bytes = LevelBytes(kPixelFormatDXT1, level); i < bytes; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                dxt1.push_back(u8(seed >> 24));
            }
        }
        // A frame with something in it.
        glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // Waits for the clear, so that its cost does not fall into the first timed read.
        glFinish();
        ready = true;
    }
    ~Setup() { StopHeadlessKernel(); }
};

Setup &Get()
{
    // Built by the first caller and destroyed at normal program exit, which is when the kernel is
    // stopped.
    static Setup setup;
    return setup;
}

const std::vector<u8> &Chain(u8 format)
{
    // Any format other than DXT1 gets the RGBA chain.
    return format == kPixelFormatDXT1 ? Get().dxt1 : Get().rgba;
}

void EngineUpload(benchmark::State &state, u8 format)
{
    if (!Get().ready)
    {
        state.SkipWithError("no headless device");
        return;
    }
    GFXDevice *device = DeviceContext::Get().graphicsDevice;
    const std::vector<u8> &chain = Chain(format);
    for (auto _ : state)
    {
        u32 name = 0;
        if (!device->CreateTexture(&name, format, kSide, kSide, kLevels, 0, 0, chain.data(), chain.size(),
                                   format, nullptr, nullptr, 0))
        {
            state.SkipWithError("CreateTexture failed");
            return;
        }
        // GL may queue an upload and return early. Waiting here puts the finished work inside the
        // measured time, as PlainUpload does too.
        glFinish();
        device->DestroyTexture(&name, nullptr, nullptr);
    }
    state.SetBytesProcessed(s64(state.iterations()) * s64(chain.size()));
}

void PlainUpload(benchmark::State &state, u8 format)
{
    if (!Get().ready)
    {
        state.SkipWithError("no headless device");
        return;
    }
    const std::vector<u8> &chain = Chain(format);
    for (auto _ : state)
    {
        GLuint name = 0;
        // A new name each time makes GL allocate storage again, matching the create and destroy in
        // EngineUpload.
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        // Declares rows as unpadded, whatever alignment earlier calls left set.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        const u8 *data = chain.data();
        for (u32 level = 0; level < kLevels; ++level)
        {
            const GLsizei side = GLsizei(Side(level));
            // Compressed data needs its own call with an explicit byte size. For plain pixels
            // GLES2 requires the internal format to equal the data format, hence GL_RGBA twice.
            if (format == kPixelFormatDXT1)
                glCompressedTexImage2D(GL_TEXTURE_2D, GLint(level), kCompressedDXT1, side, side, 0,
                                       GLsizei(LevelBytes(format, level)), data);
            else
                glTexImage2D(GL_TEXTURE_2D, GLint(level), GL_RGBA, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                             data);
            // Must advance by the same sizes Setup wrote: level 1 starts at byte 4,194,304 for
            // RGBA and 524,288 for DXT1.
            data += LevelBytes(format, level);
        }
        glFinish();
        glDeleteTextures(1, &name);
    }
    state.SetBytesProcessed(s64(state.iterations()) * s64(chain.size()));
}

// The format here is a GFXPixelBuffer constant, not one of the kPixelFormat values the upload
// functions take.
void EngineRead(benchmark::State &state, u32 format)
{
    if (!Get().ready)
    {
        state.SkipWithError("no headless device");
        return;
    }
    GFXRenderTarget *target = DeviceContext::Get().graphicsDevice->GetMainRenderTarget();
    GFXPixelBuffer *buffer = nullptr;
    // The size is given in pixels, 1024 x 600 = 614,400, not in bytes.
    if (!GFXPixelBuffer::Create(u32(kFrameWidth) * kFrameHeight, format, &buffer))
    {
        state.SkipWithError("no pixel buffer");
        return;
    }
    for (auto _ : state)
    {
        if (!target->ReadPixels(buffer, 0, 0, kFrameWidth, kFrameHeight))
        {
            state.SkipWithError("ReadPixels failed");
            // Leaves the loop rather than the function, so the buffer is still released below.
            break;
        }
        benchmark::DoNotOptimize(buffer->data);
    }
    buffer->Release();
    // Counts four bytes a pixel for RGB too, so equal rates mean equal time per frame: 2,457,600
    // bytes each.
    state.SetBytesProcessed(s64(state.iterations()) * kFrameWidth * kFrameHeight * 4);
}

void BM_CreateTextureRGBAChain(benchmark::State &state)
{
    EngineUpload(state, kPixelFormatRGBA);
}

void BM_PlainGLTextureRGBAChain(benchmark::State &state)
{
    PlainUpload(state, kPixelFormatRGBA);
}

void BM_CreateTextureDXT1Chain(benchmark::State &state)
{
    EngineUpload(state, kPixelFormatDXT1);
}

void BM_PlainGLTextureDXT1Chain(benchmark::State &state)
{
    PlainUpload(state, kPixelFormatDXT1);
}

void BM_ReadPixelsRGBA(benchmark::State &state)
{
    EngineRead(state, GFXPixelBuffer::kFormatRGBA);
}

void BM_ReadPixelsRGB(benchmark::State &state)
{
    EngineRead(state, GFXPixelBuffer::kFormatRGB);
}

void BM_PlainGLReadPixelsRGBA(benchmark::State &state)
{
    if (!Get().ready)
    {
        state.SkipWithError("no headless device");
        return;
    }
    std::vector<u8> pixels(size_t(kFrameWidth) * kFrameHeight * 4);
    for (auto _ : state)
    {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Needs no glFinish: reading into client memory returns only once the pixels are there.
        glReadPixels(0, 0, kFrameWidth, kFrameHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(s64(state.iterations()) * s64(pixels.size()));
}
} // namespace

BENCHMARK(BM_CreateTextureRGBAChain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainGLTextureRGBAChain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateTextureDXT1Chain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainGLTextureDXT1Chain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPixelsRGBA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPixelsRGB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainGLReadPixelsRGBA)->Unit(benchmark::kMillisecond);
