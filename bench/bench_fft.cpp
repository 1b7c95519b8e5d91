// The FFT tool's forward transform (fft on a series already in the working
// array, no text) at 1,024 and 16,384 points, against FFTW's single-precision
// real-to-complex transform of the same data with a plan made once
// (FFTW_MEASURE). Each iteration first copies the series into place, for both.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "FftState.h"
#include "FftTransform.h"
#include "PlainRun.h"

namespace {

std::vector<float> Series(int32_t size) {
    std::mt19937 random(static_cast<uint32_t>(size));
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> series(size);
    for (float& v : series) v = value(random);
    return series;
}

void BM_OursFft(benchmark::State& state) {
    const int32_t size = static_cast<int32_t>(state.range(0));
    const std::vector<float> series = Series(size);
    std::vector<float> work(fft_tool::LEN + 2, 0.0f);
    fft_tool::c = work.data();
    fft_tool::len = fft_tool::LEN;
    fft_tool::zflag = fft_tool::wflag = fft_tool::fflag = 0;
    for (auto _ : state) {
        std::memcpy(work.data(), series.data(), size * sizeof(float));
        fft_tool::n = size;
        fft_tool::fft();
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    if (fft_tool::m != size) state.SkipWithError("transform length differs from the series");
}

void BM_FftwR2c(benchmark::State& state) {
    const int32_t size = static_cast<int32_t>(state.range(0));
    const std::vector<float> series = Series(size);
    float* in = fftwf_alloc_real(size);
    fftwf_complex* out = fftwf_alloc_complex(size / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(size, in, out, FFTW_MEASURE);
    for (auto _ : state) {
        std::memcpy(in, series.data(), size * sizeof(float));
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
    fftwf_free(out);
    fftwf_free(in);
}

// The median of several runs, in CPU time per transform: the machine may be
// busy with other work, which wall time would count against whichever runs then.
BENCHMARK(BM_OursFft)->Arg(1024)->Arg(16384)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_FftwR2c)->Arg(1024)->Arg(16384)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    // Each benchmark's median CPU time per transform, in microseconds.
    std::map<std::string, double> micros;
    const bool ran = RunBenchmarksPlain(&argc, argv, [&](const BenchmarkRun& run) {
        if (run.run_type == BenchmarkRun::RT_Aggregate && run.aggregate_name == "median")
            micros[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedCPUTime();
    });
    if (!ran) return 1;
    const double a = micros["BM_OursFft/1024"];
    const double b = micros["BM_FftwR2c/1024"];
    const double c = micros["BM_OursFft/16384"];
    const double d = micros["BM_FftwR2c/16384"];
    std::printf("fft transform us: ours_1024=%.2f fftw_1024=%.2f ours_16384=%.2f fftw_16384=%.2f ratio=%.2f\n", a, b, c, d,
                d > 0.0 ? c / d : 0.0);
    return 0;
}
