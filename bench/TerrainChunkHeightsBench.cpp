// Terrain height blocks: the bilinear height of a 33 x 33 block at a million random points
// beside GSL's bilinear gsl_interp2d_eval over the same grid, and the block record written
// and read back at three resolutions.
#include <benchmark/benchmark.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_interp2d.h>

#include <time.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Terrain/TerrainChunkHeights.h"
#include "EngineCore/LowLevel/Core/File.h"

namespace
{
const u32 kQueries = 1000000;

// This thread's processor time in nanoseconds: the machine may be shared, and time spent
// waiting for a core is no one's cost.
double ThreadNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e9 + now.tv_nsec;
}

void Build(TerrainChunkHeights &block, u8 n)
{
    block.SetResolution(n);
    for (u32 x = 0; x < n; ++x)
    {
        for (u32 z = 0; z < n; ++z)
            block.SetHeight(z, x, 20.0f * std::sin(0.21f * x) * std::cos(0.17f * z) + 0.3f * x);
    }
}

// (v, u) pairs in [0, 1].
std::vector<float> Points()
{
    std::mt19937 generator(79);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    std::vector<float> points(2 * kQueries);
    for (float &p : points)
        p = uniform(generator);
    return points;
}

// The same grid for GSL: its x axis is our Z step (the fast index of the samples), its y
// axis our X step, both spanning [0, 1], so z[x + y * n] is our sample at X step y, Z step x.
struct GSLGrid
{
    explicit GSLGrid(const TerrainChunkHeights &block) : n(block.GetResolution()), axis(n), values(n * n)
    {
        gsl_set_error_handler_off();
        for (u32 i = 0; i < n; ++i)
            axis[i] = (double)i / (n - 1);
        for (u32 k = 0; k < n * n; ++k)
            values[k] = block.GetSamples()[k].height;
        interp = gsl_interp2d_alloc(gsl_interp2d_bilinear, n, n);
        gsl_interp2d_init(interp, axis.data(), axis.data(), values.data(), n, n);
        xa = gsl_interp_accel_alloc();
        ya = gsl_interp_accel_alloc();
    }
    ~GSLGrid()
    {
        gsl_interp_accel_free(ya);
        gsl_interp_accel_free(xa);
        gsl_interp2d_free(interp);
    }
    double Eval(double v, double u)
    {
        return gsl_interp2d_eval(interp, axis.data(), axis.data(), values.data(), v, u, xa, ya);
    }
    u32 n;
    std::vector<double> axis;
    std::vector<double> values;
    gsl_interp2d *interp;
    gsl_interp_accel *xa;
    gsl_interp_accel *ya;
};
} // namespace

// Both over the same points in turn, so the ratio sees the same machine state.
static void BM_GetHeightVersusGSL(benchmark::State &state)
{
    TerrainChunkHeights block;
    Build(block, 33);
    GSLGrid gsl(block);
    const std::vector<float> points = Points();
    double ours = 0.0, theirs = 0.0, worst = 0.0;
    for (auto _ : state)
    {
        float sum = 0.0f;
        const double t0 = ThreadNanoseconds();
        for (u32 i = 0; i < kQueries; ++i)
            sum += block.GetHeight(points[2 * i], points[2 * i + 1]);
        const double t1 = ThreadNanoseconds();
        double gslSum = 0.0;
        for (u32 i = 0; i < kQueries; ++i)
            gslSum += gsl.Eval(points[2 * i], points[2 * i + 1]);
        const double t2 = ThreadNanoseconds();
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(gslSum);
        ours += t1 - t0;
        theirs += t2 - t1;
    }
    // The two agree to float precision.
    for (u32 i = 0; i < 1000; ++i)
    {
        const double d = std::fabs(block.GetHeight(points[2 * i], points[2 * i + 1]) -
                                   gsl.Eval(points[2 * i], points[2 * i + 1]));
        worst = d > worst ? d : worst;
    }
    const double queries = (double)state.iterations() * kQueries;
    state.counters["ours_ns"] = ours / queries;
    state.counters["gsl_ns"] = theirs / queries;
    state.counters["ratio"] = theirs > 0.0 ? ours / theirs : 0.0;
    state.counters["max_diff"] = worst;
}
BENCHMARK(BM_GetHeightVersusGSL)->Unit(benchmark::kMillisecond);

// Write then Read of one block, per sample of processor time; the cost per sample should
// not depend on the resolution.
static void BM_WriteRead(benchmark::State &state)
{
    const u8 n = (u8)state.range(0);
    TerrainChunkHeights block;
    Build(block, n);
    block.ComputeNormals(false);
    TerrainChunkHeights back;
    const std::string path = "/tmp/qel-terrain-bench-" + std::to_string(n);
    {
        File file;
        if (!file.OpenForWrite(path.c_str(), true, 65536))
        {
            state.SkipWithError("cannot open a file for writing");
            return;
        }
        double elapsed = 0.0;
        for (auto _ : state)
        {
            const double t0 = ThreadNanoseconds();
            file.SetSize(0);
            file.SetCursor(0);
            block.Write(file);
            file.SetCursor(0);
            back.Read(file);
            benchmark::DoNotOptimize(back.GetSamples());
            elapsed += ThreadNanoseconds() - t0;
        }
        state.counters["ns_per_sample"] = elapsed / ((double)state.iterations() * n * n);
        file.SetSize(0);
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_WriteRead)->Arg(17)->Arg(33)->Arg(129)->Unit(benchmark::kMicrosecond);
