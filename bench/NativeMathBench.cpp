// The math callbacks of the native plug-in interface, called through an engine API table
// filled as a plug-in's is: math.computeRayAABoxIntersection over 4,096 rays and boxes (hits
// and misses, corners in either order) beside the same slab test written here, on the same
// numbers (ns per ray of both and their ratio; goal: at most 3). The results of both are
// compared first: a disagreement beyond rounding stops the benchmark.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/Kernel/PluginEngineAPITable.h"

namespace
{
const u32 kMathRays = 4096;
const int kMathRounds = 50;

double MathSecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct MathRay
{
    f32 start[3], direction[3], length, corner0[3], corner1[3];
};

// The slab test: the segment from the start along direction x length, clipped by each pair
// of planes; the point where it enters the box, its start when it starts inside, nothing on
// a miss or for an empty segment.
bool MathSlab(const MathRay &r, f32 *hit)
{
    f32 enter = 0.0f, exit = 1.0f;
    f32 d[3];
    bool moves = false;
    for (int i = 0; i < 3; ++i)
    {
        d[i] = r.direction[i] * r.length;
        moves = moves || d[i] != 0.0f;
        const f32 lo = std::min(r.corner0[i], r.corner1[i]), hi = std::max(r.corner0[i], r.corner1[i]);
        if (d[i] == 0.0f)
        {
            if (r.start[i] < lo || r.start[i] > hi)
                return false;
            continue;
        }
        f32 t0 = (lo - r.start[i]) / d[i], t1 = (hi - r.start[i]) / d[i];
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        exit = std::min(exit, t1);
        if (enter > exit)
            return false;
    }
    if (!moves)
        return false;
    for (int i = 0; i < 3; ++i)
        hit[i] = r.start[i] + d[i] * enter;
    return true;
}

QelX::AIVariable MathNumber(f32 value)
{
    QelX::AIVariable v;
    v.SetNumberValue(value);
    return v;
}

std::vector<MathRay> MathRays()
{
    std::mt19937 random(20261214);
    std::uniform_real_distribution<f32> place(-10.0f, 10.0f), size(0.5f, 6.0f), unit(-1.0f, 1.0f);
    std::vector<MathRay> rays(kMathRays);
    for (MathRay &r : rays)
    {
        for (int i = 0; i < 3; ++i)
        {
            const f32 center = place(random) * 0.3f, half = size(random);
            r.start[i] = place(random);
            // Half of the boxes have their corners swapped on this axis.
            const bool swapped = random() & 1;
            r.corner0[i] = swapped ? center + half : center - half;
            r.corner1[i] = swapped ? center - half : center + half;
        }
        // Most rays aim near the box's centre, the others anywhere.
        for (int i = 0; i < 3; ++i)
        {
            const f32 center = (r.corner0[i] + r.corner1[i]) * 0.5f;
            r.direction[i] = (random() % 4 ? center - r.start[i] : place(random)) + unit(random);
        }
        const f32 norm = std::sqrt(r.direction[0] * r.direction[0] + r.direction[1] * r.direction[1] +
                                   r.direction[2] * r.direction[2]);
        for (f32 &d : r.direction)
            d /= norm;
        r.length = 5.0f + size(random) * 5.0f;
    }
    return rays;
}

void BM_NativeMath(benchmark::State &state)
{
    PluginEngineAPITable table;
    AIEngine::RegisterNativeAPIFunctions(&table);
    const NativeAPICallback rayBox =
        table.GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_math_computeRayAABoxIntersection));
    if (!rayBox)
    {
        state.SkipWithError("no callback in the slot");
        return;
    }
    const std::vector<MathRay> rays = MathRays();
    // The plug-in's argument arrays, made once as a plug-in keeps them.
    std::vector<QelX::AIVariable> arguments(size_t(kMathRays) * 13);
    for (u32 k = 0; k < kMathRays; ++k)
    {
        const MathRay &r = rays[k];
        const f32 values[13] = {r.start[0],     r.start[1],   r.start[2],   r.direction[0], r.direction[1],
                                r.direction[2], r.length,     r.corner0[0], r.corner0[1],   r.corner0[2],
                                r.corner1[0],   r.corner1[1], r.corner1[2]};
        for (int i = 0; i < 13; ++i)
            arguments[size_t(k) * 13 + size_t(i)] = MathNumber(values[i]);
    }
    // Both give the same points.
    u32 hits = 0;
    for (u32 k = 0; k < kMathRays; ++k)
    {
        QelX::AIVariable results[3];
        rayBox(13, &arguments[size_t(k) * 13], results);
        f32 point[3];
        const bool met = MathSlab(rays[k], point);
        const bool called = results[0].type == QelX::AIVariable::kTypeNumber;
        bool same = met == called;
        for (int i = 0; same && met && i < 3; ++i)
            same = std::fabs(results[i].numberValue - point[i]) < 1e-3f;
        if (!same)
        {
            state.SkipWithError("the callback and the slab test disagree");
            return;
        }
        hits += met ? 1 : 0;
    }

    for (auto _ : state)
    {
        double best[2] = {1e30, 1e30};
        for (int run = 0; run < 5; ++run)
        {
            QelX::AIVariable results[3];
            f32 sum = 0.0f;
            auto start = std::chrono::steady_clock::now();
            for (int round = 0; round < kMathRounds; ++round)
            {
                for (u32 k = 0; k < kMathRays; ++k)
                {
                    rayBox(13, &arguments[size_t(k) * 13], results);
                    sum += results[0].numberValue;
                }
            }
            const double native = MathSecondsSince(start) * 1e9 / (double(kMathRays) * kMathRounds);
            benchmark::DoNotOptimize(sum);

            start = std::chrono::steady_clock::now();
            for (int round = 0; round < kMathRounds; ++round)
            {
                for (u32 k = 0; k < kMathRays; ++k)
                {
                    f32 point[3] = {0.0f, 0.0f, 0.0f};
                    MathSlab(rays[k], point);
                    sum += point[0];
                }
            }
            const double direct = MathSecondsSince(start) * 1e9 / (double(kMathRays) * kMathRounds);
            benchmark::DoNotOptimize(sum);
            best[0] = std::min(best[0], native);
            best[1] = std::min(best[1], direct);
        }
        state.SetIterationTime(best[0] * 1e-9);
        std::printf("math.computeRayAABoxIntersection over %u rays (%u hits) through the table: %.1f ns per "
                    "ray; the slab test written directly: %.1f ns; ratio %.2f (goal: at most 3)\n",
                    kMathRays, hits, best[0], best[1], best[1] > 0 ? best[0] / best[1] : 0.0);
    }
}
} // namespace

BENCHMARK(BM_NativeMath)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
