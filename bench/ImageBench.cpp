// Image decoding speed: JPEG through the engine against plain libjpeg, DXT1 and ETC1 in software.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Core/PVRDecompress.h"
#include "PlainJPEG.h"

namespace
{
// Times four software decoders on one picture size, so their milliseconds compare directly. The
// two JPEG runs share one lazily encoded picture, while the DXT1 and ETC1 runs take pseudo-random
// blocks. Input and output buffers are set up before each timed loop, which leaves only the decode
// call and its check inside.
const u32 kSize = 2048;

// A 2048 x 2048 photo-like picture (smooth gradients, edges and fine detail) coded at
// quality 90, made once.
const std::vector<u8> &Jpeg()
{
    static std::vector<u8> jpeg;
    // An encode that failed leaves the vector empty, so the next call tries again.
    if (jpeg.empty())
    {
        std::vector<u8> rgb((size_t)kSize * kSize * 3);
        u32 seed = 12345;
        for (u32 y = 0; y < kSize; ++y)
            for (u32 x = 0; x < kSize; ++x)
            {
                // The fixed seed and wrapping unsigned arithmetic give the same noise on every
                // run.
                seed = seed * 1664525u + 1013904223u;
                u8 *p = &rgb[((size_t)y * kSize + x) * 3];
                // The noise adds 0 to 7; the cast wraps at 256, which turns the long ramp into
                // repeated gradients with sharp edges.
                p[0] = (u8)((x / 3 + y / 7) + (seed >> 29));
                p[1] = (u8)(((x * y) >> 9) + (seed >> 30));
                // A checkerboard of 64-pixel squares: x = 0, y = 0 gives 40, and x = 64, y = 0
                // gives 220.
                p[2] = (u8)(((x / 64 + y / 64) & 1) ? 220 : 40);
            }
        jpeg.resize(rgb.size());
        // Goes in as the raw picture's size, 12,582,912 bytes, and afterwards sets the length the
        // vector is cut to.
        u32 length = (u32)jpeg.size();
        if (!ImageUtils::EncodeJPG(kSize, kSize, 3, rgb.data(), jpeg.data(), &length, 90))
            length = 0;
        jpeg.resize(length);
    }
    return jpeg;
}

std::vector<u8> RandomBytes(size_t count)
{
    std::vector<u8> bytes(count);
    u32 seed = 777;
    for (u8 &b : bytes)
    {
        seed = seed * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        b = (u8)(seed >> 24);
    }
    return bytes;
}

} // namespace

static void BM_JPEGDecodeEngine(benchmark::State &state)
{
    const std::vector<u8> &jpeg = Jpeg();
    std::vector<u8> out((size_t)kSize * kSize * 3);
    for (auto _ : state)
    {
        bool ok = ImageUtils::DecodeJPG(jpeg.data(), (u32)jpeg.size(), kSize, kSize, out.data());
        benchmark::DoNotOptimize(ok);
        if (!ok)
            state.SkipWithError("decode failed");
    }
}
BENCHMARK(BM_JPEGDecodeEngine)->Unit(benchmark::kMillisecond);

static void BM_JPEGDecodePlainLibjpeg(benchmark::State &state)
{
    const std::vector<u8> &jpeg = Jpeg();
    std::vector<u8> out((size_t)kSize * kSize * 3);
    for (auto _ : state)
    {
        u32 width = 0, height = 0;
        bool ok = PlainDecode(jpeg.data(), jpeg.size(), out, &width, &height);
        benchmark::DoNotOptimize(ok);
        if (!ok)
            state.SkipWithError("decode failed");
    }
}
BENCHMARK(BM_JPEGDecodePlainLibjpeg)->Unit(benchmark::kMillisecond);

static void BM_DXT1Decode(benchmark::State &state)
{
    // DXT1 stores each 4 x 4 block in 8 bytes, and random endpoint colours reach both of its block
    // modes.
    const std::vector<u8> blocks = RandomBytes((size_t)ImageUtils::GetDXTDataSize(kSize, kSize, 8));
    std::vector<u8> out((size_t)kSize * kSize * 3);
    for (auto _ : state)
    {
        ImageUtils::DecodeDXT1(kSize, kSize, blocks.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_DXT1Decode)->Unit(benchmark::kMillisecond);

static void BM_ETC1DecodeRGBA(benchmark::State &state)
{
    // ETC1 packs 16 pixels into 8 bytes, half a byte per pixel: 2,097,152 bytes here.
    const std::vector<u8> blocks = RandomBytes((size_t)kSize * kSize / 2);
    std::vector<u8> out((size_t)kSize * kSize * 4);
    for (auto _ : state)
    {
        // Passed by pointer, so they are set afresh for each decode.
        u32 width = kSize, height = kSize;
        benchmark::DoNotOptimize(DecompressETC1(blocks.data(), &width, &height, out.data()));
    }
}
BENCHMARK(BM_ETC1DecodeRGBA)->Unit(benchmark::kMillisecond);

static void BM_ETC1DecodeRGB(benchmark::State &state)
{
    // RandomBytes restarts from its fixed seed, so these are the same blocks as in the RGBA run.
    const std::vector<u8> blocks = RandomBytes((size_t)kSize * kSize / 2);
    std::vector<u8> out((size_t)kSize * kSize * 3);
    for (auto _ : state)
    {
        ImageUtils::DecodeETC1(kSize, kSize, blocks.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ETC1DecodeRGB)->Unit(benchmark::kMillisecond);
