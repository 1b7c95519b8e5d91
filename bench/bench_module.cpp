// Tracker-module rendering speed: a generated 32-channel module rendered for
// 60 s of output (2,646,000 frames at 44,100 Hz), looping, through
// DumbPlayer::FillBuffer in 1,024-byte requests (as the channel mixer asks),
// against a bare duh_render loop over the same loaded module in requests of
// the same 256 frames. Both run alternately, five times each, in one process;
// each side's best run counts. The summary is the output time rendered per
// second of wall time ("x-realtime") and ours / DUMB's.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "../tests/streammix/players/TrackerModuleFixtures.h"
#include "DumbPlayer.h"

namespace {

constexpr long kFrames = 60L * 44100;
constexpr int32_t kRequestBytes = 1024;
constexpr long kRequestFrames = kRequestBytes / 4;
constexpr int kRuns = 5;

const std::vector<uint8_t>& ModuleBytes() {
    static const std::vector<uint8_t> bytes = trackerfixtures::MakeBenchModule();
    return bytes;
}

// The player both sides render from; the peer uses its loaded module.
DumbPlayer& Player() {
    static DumbPlayer* player = [] {
        const std::vector<uint8_t>& bytes = ModuleBytes();
        DumbPlayer* loaded =
            StreamMix_DumbLoader(StreamMix_OpenMemoryStream(bytes.data(), static_cast<int32_t>(bytes.size())));
        if (loaded == nullptr) {
            std::fprintf(stderr, "the benchmark module did not load\n");
            std::exit(1);
        }
        loaded->Retain();
        return loaded;
    }();
    return *player;
}

double bestOurs = std::numeric_limits<double>::infinity();
double bestDumb = std::numeric_limits<double>::infinity();

using Clock = std::chrono::steady_clock;

void BM_Ours(benchmark::State& state) {
    DumbPlayer& player = Player();
    std::vector<uint8_t> buffer(kRequestBytes);
    for (auto _ : state) {
        const auto start = Clock::now();
        player.Seek(0, 1);
        player.loopMode = 1;
        player.status = 1;
        long frames = 0;
        while (frames < kFrames) {
            const int32_t bytes = player.FillBuffer(buffer.data(), kRequestBytes);
            if (bytes <= 0) break;  // a looping player never ends; never spin
            frames += bytes / 4;
        }
        benchmark::DoNotOptimize(buffer.data());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        bestOurs = std::min(bestOurs, seconds);
    }
}

void BM_BareDuhRender(benchmark::State& state) {
    DUH* module = Player().module;
    std::vector<uint8_t> buffer(kRequestBytes);
    for (auto _ : state) {
        const auto start = Clock::now();
        DUH_SIGRENDERER* renderer = duh_start_sigrenderer(module, 0, 2, 0);
        long frames = 0;
        while (frames < kFrames) {
            const long got = duh_render(renderer, 16, 0, 1.0f, 65536.0f / 44100.0f, kRequestFrames, buffer.data());
            if (got <= 0) break;
            frames += got;
        }
        benchmark::DoNotOptimize(buffer.data());
        duh_end_sigrenderer(renderer);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        bestDumb = std::min(bestDumb, seconds);
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int run = 0; run < kRuns; ++run) {
        benchmark::RegisterBenchmark("module/ours_fillbuffer_60s", BM_Ours)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("module/bare_duh_render_60s", BM_BareDuhRender)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Player().Release();

    const double ours = 60.0 / bestOurs;
    const double dumb = 60.0 / bestDumb;
    std::printf("module render x-realtime: ours=%.1f dumb=%.1f ratio=%.3f\n", ours, dumb, ours / dumb);
    return 0;
}
