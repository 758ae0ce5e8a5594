// 256 x 256 inverse FFT of the ocean height field, beside FFTW on the same spectrum.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <random>
#include <vector>

#include "EngineCore/LowLevel/Core/IFFTransform.h"

// Compares IFFTransform with FFTW on one 256 x 256 complex spectrum. Both sides get their input
// from the same seeded generator, so they transform equal data. Two benchmarks time each library
// alone, and a third runs them back to back in every iteration and reports the ratio of their
// times. Planning, allocation and filling happen before the timing loops.
static const int kSize = 256;

static std::vector<float> MakeSpectrum()
{
    std::mt19937 generator(1);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    // Two floats per element, real part then imaginary part: 131,072 in all.
    std::vector<float> spectrum(2 * kSize * kSize);
    for (float &value : spectrum)
        value = uniform(generator);
    return spectrum;
}

static void BM_IFFTransform256(benchmark::State &state)
{
    const std::vector<float> spectrum = MakeSpectrum();
    IFFTransform transform;
    transform.SetSize(kSize);
    transform.SetSource(spectrum.data());
    for (auto _ : state)
    {
        transform.Compute();
        // Using one result keeps the compiler from dropping the transform as unused work.
        benchmark::DoNotOptimize(transform.GetValue(1, 1));
    }
}
BENCHMARK(BM_IFFTransform256)->Unit(benchmark::kMicrosecond);

// Complex-to-complex backward transform in single precision, unscaled, as ours is.
struct FFTWPlan
{
    FFTWPlan()
    {
        in = fftwf_alloc_complex(kSize * kSize);
        out = fftwf_alloc_complex(kSize * kSize);
        // FFTW_MEASURE runs trial transforms that overwrite both arrays, so the plan must be made
        // before the input is filled in.
        plan = fftwf_plan_dft_2d(kSize, kSize, in, out, FFTW_BACKWARD, FFTW_MEASURE);
        const std::vector<float> spectrum = MakeSpectrum();
        for (int i = 0; i < kSize * kSize; ++i)
        {
            // Element i takes floats 2i and 2i + 1, so element 257, at row 1 and column 1, takes
            // floats 514 and 515.
            in[i][0] = spectrum[2 * i];
            in[i][1] = spectrum[2 * i + 1];
        }
    }
    ~FFTWPlan()
    {
        fftwf_destroy_plan(plan);
        fftwf_free(in);
        fftwf_free(out);
    }
    fftwf_complex *in;
    fftwf_complex *out;
    fftwf_plan plan;
};

static void BM_FFTW256(benchmark::State &state)
{
    FFTWPlan fftw;
    for (auto _ : state)
    {
        fftwf_execute(fftw.plan);
        benchmark::DoNotOptimize(fftw.out[1][0]);
    }
}
BENCHMARK(BM_FFTW256)->Unit(benchmark::kMicrosecond);

// Both on the same data, alternating, so the ratio sees the same machine state.
static void BM_IFFTransform256VersusFFTW(benchmark::State &state)
{
    const std::vector<float> spectrum = MakeSpectrum();
    IFFTransform transform;
    transform.SetSize(kSize);
    transform.SetSource(spectrum.data());
    FFTWPlan fftw;
    typedef std::chrono::steady_clock Clock;
    double ours = 0.0;
    double theirs = 0.0;
    for (auto _ : state)
    {
        const Clock::time_point t0 = Clock::now();
        transform.Compute();
        // This reading ends the first span and starts the second. The results are touched only
        // after the last reading, so that stays out of both times.
        const Clock::time_point t1 = Clock::now();
        fftwf_execute(fftw.plan);
        const Clock::time_point t2 = Clock::now();
        benchmark::DoNotOptimize(transform.GetValue(1, 1));
        benchmark::DoNotOptimize(fftw.out[1][0]);
        ours += std::chrono::duration<double, std::micro>(t1 - t0).count();
        theirs += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    const double runs = (double)state.iterations();
    state.counters["ours_us"] = ours / runs;
    state.counters["fftw_us"] = theirs / runs;
    // Above 1, our transform is the slower one: 600 us against 400 us gives 1.5.
    state.counters["ratio"] = theirs > 0.0 ? ours / theirs : 0.0;
}
BENCHMARK(BM_IFFTransform256VersusFFTW)->Unit(benchmark::kMicrosecond);
