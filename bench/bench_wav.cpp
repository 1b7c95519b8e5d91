// Reading a 60-second 16-bit stereo 44.1 kHz WAV from disk: WavPlayer's
// FillBuffer in 1,024-byte requests over a file stream, against libsndfile's
// sf_read_short over the same file, in the same run.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "IStreamMixStream.h"
#include "PlainRun.h"
#include "TestSupport.h"
#include "WavPlayer.h"

namespace {

// Each FillBuffer call and each sf_read_short call asks for this many bytes: 1,024 bytes are 512
// shorts, or 256 stereo frames.
constexpr int32_t kRequestBytes = 1024;
constexpr int32_t kFrames = 60 * 44100;
// 60 × 44,100 = 2,646,000 frames at 4 bytes each (2 channels × 2 bytes) gives 10,584,000 data
// bytes, well within int32_t.
constexpr int32_t kDataBytes = kFrames * 4;

// main sets this before any benchmark runs, so both benchmarks read the same file.
std::string wavPath;

// Appends `v` low byte first, as RIFF wants: 0x00020001 becomes 01 00 02 00, which the header
// reads as the 16-bit fields 1 and then 2.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A plain 44-byte header and a noise-like signal.
void WriteWav(const std::string& path) {
    std::vector<uint8_t> file;
    file.insert(file.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts everything after this field: the 36 bytes from "WAVE" through the data
    // size, plus the data.
    Put32(file, 36 + kDataBytes);
    file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(file, 16);
    Put32(file, 0x00020001);  // PCM, 2 channels
    Put32(file, 44100);
    Put32(file, 44100 * 4);
    Put32(file, 0x00100004);  // 4 bytes per frame, 16 bits
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    Put32(file, kDataBytes);
    // A fixed-seed linear congruential generator, so every run writes the same bytes; the top byte
    // is taken because the low bits of such a generator repeat after short periods.
    uint32_t seed = 12345;
    for (int32_t i = 0; i < kDataBytes; ++i) {
        seed = seed * 1664525u + 1013904223u;
        file.push_back(static_cast<uint8_t>(seed >> 24));
    }
    testsupport::WriteFileBytes(path, file);
}

void BM_WavPlayerFill(benchmark::State& state) {
    IStreamMixStream* stream = StreamMix_OpenFileStream(wavPath.c_str());
    IStreamMixMusic* music = stream != nullptr ? StreamMix_WavLoader(stream) : nullptr;
    if (music == nullptr) {
        StreamMix_CloseStream(stream);
        state.SkipWithError("the WAV player refused the file");
        return;
    }
    uint8_t buffer[kRequestBytes];
    int64_t bytes = 0;
    for (auto _ : state) {
        // The check after the loop expects every iteration to yield all kDataBytes, so a seek that
        // did not start the data over shows up as a short read.
        music->Seek(0, 1);
        while (music->status != 0) {
            bytes += music->FillBuffer(buffer, kRequestBytes);
            benchmark::DoNotOptimize(buffer);
        }
    }
    // Expected total is 10,584,000 × iterations; a shortfall marks the run as failed, but the
    // bytes are still recorded.
    if (bytes != int64_t{kDataBytes} * state.iterations()) state.SkipWithError("short read");
    // This sets the bytes_per_second counter that main collects.
    state.SetBytesProcessed(bytes);
    FreeWavPlayer(music);
}

void BM_LibsndfileReadShort(benchmark::State& state) {
    SF_INFO info{};
    SNDFILE* file = sf_open(wavPath.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        state.SkipWithError("libsndfile refused the file");
        return;
    }
    short buffer[kRequestBytes / sizeof(short)];
    int64_t bytes = 0;
    for (auto _ : state) {
        sf_seek(file, 0, SEEK_SET);
        for (;;) {
            // sf_read_short counts shorts, not frames: 512 shorts read means 1,024 bytes.
            const sf_count_t got = sf_read_short(file, buffer, kRequestBytes / sizeof(short));
            if (got <= 0) break;
            bytes += got * static_cast<int64_t>(sizeof(short));
            benchmark::DoNotOptimize(buffer);
        }
    }
    if (bytes != int64_t{kDataBytes} * state.iterations()) state.SkipWithError("short read");
    state.SetBytesProcessed(bytes);
    sf_close(file);
}

BENCHMARK(BM_WavPlayerFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibsndfileReadShort)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    testsupport::TempDir dir;
    wavPath = dir.file("bench.wav");
    WriteWav(wavPath);

    // Each benchmark's throughput.
    std::map<std::string, double> megabytesPerSecond;
    // The callback files each run's rate in MB/s under its function name; runs without a
    // bytes_per_second counter are skipped.
    const bool ran = RunBenchmarksPlain(&argc, argv, [&](const BenchmarkRun& run) {
        const auto rate = run.counters.find("bytes_per_second");
        if (rate != run.counters.end()) megabytesPerSecond[run.run_name.function_name] = rate->second.value / 1e6;
    });
    if (!ran) return 1;
    // operator[] gives 0.0 for a benchmark that never reported, and the ratio then prints 0 rather
    // than dividing by zero.
    const double ours = megabytesPerSecond["BM_WavPlayerFill"];
    const double peer = megabytesPerSecond["BM_LibsndfileReadShort"];
    std::printf("wav fill MB/s: ours=%.1f libsndfile=%.1f ratio=%.2f\n", ours, peer, peer > 0 ? ours / peer : 0.0);
    return 0;
}
