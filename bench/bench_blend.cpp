// The MMX pixel blend (MmxBlendPixels) of two images into a third, on a
// 1,024 x 480 image (the monitor's canvas, 1.9 MB an image: near the
// processor's caches) and a 3,840 x 2,160 image (33 MB an image: from
// memory), against the plain C++ loop of the same formula compiled at -O3
// (the compiler vectorises it as it sees fit), and against memcpy of the
// destination's size.
//
// GB/s counts destination bytes written, 10^9 a second: width x 4 x rows
// bytes per blend, and the same count for memcpy, which writes as many.
// (The blend reads two images to write one, memcpy one, so equal figures
// would mean the blend moves half as much again per second as memcpy.) The
// table's bytes_per_second counts the same bytes, in units of 2^30.
// Each figure is the median of several runs in CPU time.
//
// The MMX blend is bound by arithmetic more than by memory: its 64-bit
// operations share two execution ports (see MmxBlend.cpp), about seven
// cycles a pixel pair on the processors measured, while memcpy moves 32 or
// 64 bytes an instruction.
//
// The last line printed is
//   blend GB/s: mmx_small=<a> scalar_small=<b> mmx_large=<c> memcpy_large=<d> large_vs_memcpy=<c/d>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "MmxBlend.h"
#include "PlainRun.h"

namespace {

constexpr int32_t kSmallWidth = 1024, kSmallHeight = 480;
constexpr int32_t kLargeWidth = 3840, kLargeHeight = 2160;
constexpr uint8_t kWeight[4] = {200, 128, 37, 255};

struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t[], FreeDeleter>;

// Three images of width x height pixels, rows packed (pitch = 4 x width),
// each on a 64-byte boundary, filled with noise so that every page is
// present before the clock starts.
struct Images {
    Images(int32_t w, int32_t h) : width(w), height(h), pitch(4u * static_cast<uint32_t>(w)), bytes(size_t{pitch} * h) {
        for (Buffer* image : {&src1, &src2, &dst}) {
            image->reset(static_cast<uint8_t*>(std::aligned_alloc(64, bytes)));
            std::mt19937 random(static_cast<uint32_t>(image - &src1 + 1));
            for (size_t i = 0; i < bytes; i += 4) {
                const uint32_t value = random();
                std::memcpy(image->get() + i, &value, 4);
            }
        }
    }
    int32_t width, height;
    uint32_t pitch;
    size_t bytes;
    Buffer src1, src2, dst;
};

// The blend written plainly, with MmxBlendPixels's arguments: byte b of each
// pixel becomes (s1 k_b + s2 (256 - k_b)) >> 8 with k_b = w_b + (w_b >> 7).
void ScalarBlend(const uint8_t* src1, const uint8_t* src2, uint8_t* dst, const uint8_t* weight, int32_t width,
                 uint32_t pitch, int32_t first, int32_t rows) {
    uint32_t k[4];
    for (int b = 0; b < 4; ++b) k[b] = weight[b] + (weight[b] >> 7);
    const size_t rowBytes = 4 * static_cast<size_t>(width);
    for (int32_t r = first; r < first + rows; ++r) {
        const size_t row = static_cast<size_t>(r) * pitch;
        for (size_t i = 0; i < rowBytes; i += 4) {
            for (size_t b = 0; b < 4; ++b) {
                const size_t at = row + i + b;
                dst[at] = static_cast<uint8_t>((src1[at] * k[b] + src2[at] * (256 - k[b])) >> 8);
            }
        }
    }
}

using BlendFunction = void (*)(const uint8_t*, const uint8_t*, uint8_t*, const uint8_t*, int32_t, uint32_t, int32_t,
                               int32_t);

// `blend` of the whole of both sources into the destination.
void BlendAll(BlendFunction blend, Images& images) {
    blend(images.src1.get(), images.src2.get(), images.dst.get(), kWeight, images.width, images.pitch, 0,
          images.height);
}

Images& ImagesOf(int32_t width) {
    static Images small(kSmallWidth, kSmallHeight);
    static Images large(kLargeWidth, kLargeHeight);
    return width == kSmallWidth ? small : large;
}

// Fails the run unless the MMX blend and the plain loop give the same image.
bool SameResult(Images& images, benchmark::State& state) {
    BlendAll(MmxBlendPixels, images);
    const Buffer mmx(static_cast<uint8_t*>(std::malloc(images.bytes)));
    std::memcpy(mmx.get(), images.dst.get(), images.bytes);
    BlendAll(ScalarBlend, images);
    if (std::memcmp(mmx.get(), images.dst.get(), images.bytes) == 0) return true;
    state.SkipWithError("the MMX blend and the plain loop differ");
    return false;
}

// Times `pass`, one pass over `images`, counting the destination's bytes.
template <typename Pass>
void TimePasses(benchmark::State& state, const Images& images, Pass pass) {
    for (auto _ : state) {
        pass();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(images.bytes));
}

void BM_MmxBlend(benchmark::State& state) {
    Images& images = ImagesOf(static_cast<int32_t>(state.range(0)));
    if (SameResult(images, state)) TimePasses(state, images, [&] { BlendAll(MmxBlendPixels, images); });
}

void BM_ScalarBlend(benchmark::State& state) {
    Images& images = ImagesOf(static_cast<int32_t>(state.range(0)));
    TimePasses(state, images, [&] { BlendAll(ScalarBlend, images); });
}

void BM_Memcpy(benchmark::State& state) {
    Images& images = ImagesOf(static_cast<int32_t>(state.range(0)));
    TimePasses(state, images, [&] { std::memcpy(images.dst.get(), images.src1.get(), images.bytes); });
}

// The median of several runs, in CPU time: the machine may be busy with
// other work, which wall time would count against whichever runs then.
BENCHMARK(BM_MmxBlend)->Arg(kSmallWidth)->Arg(kLargeWidth)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_ScalarBlend)->Arg(kSmallWidth)->Arg(kLargeWidth)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_Memcpy)->Arg(kSmallWidth)->Arg(kLargeWidth)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    // Each benchmark's median, in GB/s of destination bytes.
    std::map<std::string, double> rate;
    const bool ran = RunBenchmarksPlain(&argc, argv, [&](const BenchmarkRun& run) {
        if (run.run_type != BenchmarkRun::RT_Aggregate || run.aggregate_name != "median") return;
        const double seconds = run.GetAdjustedCPUTime() * 1e-6;  // per iteration, from microseconds
        const int32_t width = std::atoi(run.run_name.args.c_str());
        rate[run.run_name.function_name + "/" + run.run_name.args] = seconds > 0.0 ? ImagesOf(width).bytes / seconds / 1e9 : 0.0;
    });
    if (!ran) return 1;
    const std::string small = "/" + std::to_string(kSmallWidth), large = "/" + std::to_string(kLargeWidth);
    const double a = rate["BM_MmxBlend" + small];
    const double b = rate["BM_ScalarBlend" + small];
    const double c = rate["BM_MmxBlend" + large];
    const double d = rate["BM_Memcpy" + large];
    std::printf("blend GB/s: mmx_small=%.2f scalar_small=%.2f mmx_large=%.2f memcpy_large=%.2f large_vs_memcpy=%.2f\n", a, b,
                c, d, d > 0.0 ? c / d : 0.0);
    return 0;
}
