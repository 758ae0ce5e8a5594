// Render-state cache: one recorded frame of 240 draws (two materials alternating, fog switched
// on and recoloured, blending changed with the material, one viewport change) replayed through
// the cache, and the same frame with every state forced dirty before each draw, as a path
// without a cache would send it. The back end counts the states it is handed (one per dirty
// word); the goal is at most a third of the calls of the path without a cache.
#include <benchmark/benchmark.h>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"

namespace
{
const u32 kDraws = 240;

struct Material
{
    u32 blend;
    u32 depthWrite;
    u32 alphaTest;
    f32 alphaRef;
    u32 cull;
    u32 emissive;
    u32 diffuse;
    u32 specular;
    u32 shininess;
};

// An opaque lit material and an alpha-blended one.
const Material kMaterials[2] = {{0, 1, 0, 0.0f, 1, 0x000000FFu, 0xC0C0C0FFu, 0x404040FFu, 32},
                                {1, 0, 1, 0.1f, 0, 0x101010FFu, 0xFFFFFF80u, 0x000000FFu, 8}};

// What the per-draw set-up of a lit draw writes, in its order.
void SetDrawStates(GFXDeviceState &cache, u32 draw)
{
    const Material &m = kMaterials[draw & 1];
    const s32 width = draw < kDraws / 2 ? 1024 : 512;
    cache.Set(&GFXRenderStates::viewportX, 0);
    cache.Set(&GFXRenderStates::viewportY, 0);
    cache.Set(&GFXRenderStates::viewportWidth, width);
    cache.Set(&GFXRenderStates::viewportHeight, 600);
    cache.Set(&GFXRenderStates::scissorX, 0);
    cache.Set(&GFXRenderStates::scissorY, 0);
    cache.Set(&GFXRenderStates::scissorWidth, width);
    cache.Set(&GFXRenderStates::scissorHeight, 600);
    cache.Set(&GFXRenderStates::lineWidth, 1.0f);
    cache.Set(&GFXRenderStates::fillMode, u32(kGFXFillSolid));
    cache.Set(&GFXRenderStates::polygonOffsetEnable, 0u);
    cache.Set(&GFXRenderStates::polygonOffset, 0.0f);
    cache.Set(&GFXRenderStates::cullEnable, m.cull);
    cache.Set(&GFXRenderStates::cullFace, u32(kGFXCullBack));
    cache.Set(&GFXRenderStates::normalizeNormals, 0u);
    cache.Set(&GFXRenderStates::depthWriteEnable, m.depthWrite);
    cache.Set(&GFXRenderStates::blendEnable, m.blend);
    cache.Set(&GFXRenderStates::blendSrc, u32(kGFXBlendSrcAlpha));
    cache.Set(&GFXRenderStates::blendDst, u32(kGFXBlendInvSrcAlpha));
    cache.Set(&GFXRenderStates::alphaTestEnable, m.alphaTest);
    cache.Set(&GFXRenderStates::alphaFunc, u32(kGFXCompareGreater));
    cache.Set(&GFXRenderStates::alphaRef, m.alphaRef);
    // Fog comes on a quarter into the frame and changes colour half-way.
    const u32 fog = draw >= kDraws / 4;
    cache.Set(&GFXRenderStates::fogEnable, fog);
    if (fog)
    {
        cache.Set(&GFXRenderStates::fogColor, draw < kDraws / 2 ? 0x8090A0FFu : 0x303040FFu);
        cache.Set(&GFXRenderStates::fogDensity, 0.02f);
        cache.Set(&GFXRenderStates::fogStart, 10.0f);
        cache.Set(&GFXRenderStates::fogEnd, 300.0f);
    }
    cache.Set(&GFXRenderStates::emissiveColor, m.emissive);
    cache.Set(&GFXRenderStates::ambientColor, 0u);
    cache.Set(&GFXRenderStates::diffuseColor, m.diffuse);
    cache.Set(&GFXRenderStates::specularColor, m.specular);
    cache.Set(&GFXRenderStates::shininess, m.shininess);
    cache.Set(&GFXRenderStates::baseColor, m.diffuse);
    cache.Set(&GFXRenderStates::colorSource, u32(kGFXColorSourceMaterial));
    cache.Set(&GFXRenderStates::lightingEnable, 1u);
    cache.Set(&GFXRenderStates::depthFunc, u32(kGFXCompareLessEqual));
}

// The counting back end: one call per state it is handed.
u32 CountedCalls(const GFXDeviceState &cache)
{
    return u32(__builtin_popcount(cache.dirtyFlags) +
               __builtin_popcount(cache.dirtyFlags2 & GFXDeviceState::kDirtyFlags2Mask));
}

void ReplayFrame(benchmark::State &state, bool forceDirty)
{
    // No GL behind the cache: a driver type without a back end.
    GFXDeviceState::SetDriverType(kGFXDriverReserved1);
    GFXDeviceState cache;
    cache.Apply();
    u64 calls = 0;
    for (auto _ : state)
    {
        for (u32 draw = 0; draw < kDraws; ++draw)
        {
            SetDrawStates(cache, draw);
            if (forceDirty)
            {
                cache.dirtyFlags = 0xFFFFFFFFu;
                cache.dirtyFlags2 = GFXDeviceState::kDirtyFlags2Mask;
            }
            calls += CountedCalls(cache);
            cache.Apply();
        }
        benchmark::DoNotOptimize(calls);
        // Each frame starts from the defaults, as Present leaves the cache; what that sends is
        // counted too.
        cache.Reset();
        calls += CountedCalls(cache);
        cache.Apply();
    }
    const f64 draws = f64(state.iterations()) * kDraws;
    state.counters["calls/draw"] = f64(calls) / draws;
    state.counters["time/draw"] = benchmark::Counter(kDraws, benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
}

void BM_CachedFrame(benchmark::State &state)
{
    ReplayFrame(state, false);
}
BENCHMARK(BM_CachedFrame);

void BM_FrameWithoutCache(benchmark::State &state)
{
    ReplayFrame(state, true);
}
BENCHMARK(BM_FrameWithoutCache);
} // namespace
