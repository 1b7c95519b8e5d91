// Ogg Vorbis decoding speed: a 60-second 44.1 kHz stereo file decoded
// through OggPlayer::FillBuffer in 1,024-byte requests (what a channel asks
// for), against a bare ov_read loop on the same file in the same run.
//
// Last line: "ogg decode x-realtime: ours=<a> vorbisfile=<b> ratio=<a/b>",
// each figure seconds of audio per second of decoding, from the fastest
// whole-file pass of each (the least disturbed by the rest of the machine).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "IStreamMixStream.h"
#include "OggPlayer.h"
#include "TestSupport.h"

namespace {

constexpr int kSeconds = 60;
constexpr int kRate = 44100;
constexpr int64_t kPcmBytes = int64_t{kSeconds} * kRate * 4;
constexpr int32_t kRequestBytes = 1024;
// A bare loop asks for what a typical vorbisfile client asks for.
constexpr int kPeerRequestBytes = 4096;

std::string g_path;
double g_bestOurs = 1e30;  // seconds per whole-file pass
double g_bestPeer = 1e30;

using Clock = std::chrono::steady_clock;

void BM_OggPlayerFillBuffer(benchmark::State& state) {
    std::vector<uint8_t> block(kRequestBytes);
    for (auto _ : state) {
        const auto start = Clock::now();
        IStreamMixStream* stream = StreamMix_OpenFileStream(g_path.c_str());
        OggPlayer* player = stream != nullptr ? StreamMix_OggLoader(stream) : nullptr;
        if (player == nullptr) {
            StreamMix_CloseStream(stream);
            state.SkipWithError("the player rejected the file");
            return;
        }
        player->Retain();
        int64_t total = 0;
        while (player->status != 0) total += player->FillBuffer(block.data(), kRequestBytes);
        benchmark::DoNotOptimize(block.data());
        player->Release();
        g_bestOurs = std::min(g_bestOurs, std::chrono::duration<double>(Clock::now() - start).count());
        if (total != kPcmBytes) {
            state.SkipWithError("decoded the wrong number of bytes");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kPcmBytes);
}

void BM_BareOvRead(benchmark::State& state) {
    std::vector<char> block(kPeerRequestBytes);
    for (auto _ : state) {
        const auto start = Clock::now();
        OggVorbis_File file;
        if (ov_fopen(g_path.c_str(), &file) != 0) {
            state.SkipWithError("vorbisfile rejected the file");
            return;
        }
        int64_t total = 0;
        int link = 0;
        for (long got; (got = ov_read(&file, block.data(), kPeerRequestBytes, 0, 2, 1, &link)) != 0;)
            if (got > 0) total += got;
        benchmark::DoNotOptimize(block.data());
        ov_clear(&file);
        g_bestPeer = std::min(g_bestPeer, std::chrono::duration<double>(Clock::now() - start).count());
        if (total != kPcmBytes) {
            state.SkipWithError("decoded the wrong number of bytes");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kPcmBytes);
}

// Alternated, so that a busy spell of the machine falls on both.
BENCHMARK(BM_OggPlayerFillBuffer)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_BareOvRead)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_OggPlayerFillBuffer)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_BareOvRead)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    testsupport::TempDir dir;
    const std::string wav = dir.file("music.wav");
    g_path = dir.file("music.ogg");
    using testsupport::ShellQuote;
    if (!testsupport::RunCommand("sox -R -r " + std::to_string(kRate) + " -c 2 -n -b 16 " + ShellQuote(wav) + " synth " +
                                 std::to_string(kSeconds) + " sine 200-4000 pinknoise vol 0.5") ||
        !testsupport::RunCommand("oggenc -Q -q 5 -o " + ShellQuote(g_path) + " " + ShellQuote(wav))) {
        std::fprintf(stderr, "could not make the Ogg Vorbis file\n");
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double ours = kSeconds / g_bestOurs;
    const double peer = kSeconds / g_bestPeer;
    std::printf("ogg decode x-realtime: ours=%.1f vorbisfile=%.1f ratio=%.3f\n", ours, peer, ours / peer);
    return 0;
}
