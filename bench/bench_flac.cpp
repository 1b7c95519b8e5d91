// FLAC decoding speed: the player, pulled through FillBuffer in 1,024-byte
// requests as a channel pulls it, against a bare libFLAC stream-decoder loop
// over the same file, MD5 checking on in both. Both read the file from
// memory, so that the disk is not measured. The file, 60 seconds of 16-bit
// stereo at 44.1 kHz, is made at start with sox and the flac tool.
//
// Last line: "flac decode x-realtime: ours=<a> libflac=<b> ratio=<a/b>",
// where x-realtime is seconds of audio decoded per second of wall time.

#include <FLAC/stream_decoder.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

#include "FlacPlayer.h"
#include "IStreamMixStream.h"
#include "TestSupport.h"

namespace {

constexpr double kTrackSeconds = 60.0;

std::vector<uint8_t> track;

// Wall time and passes of each side, over every iteration Google Benchmark ran.
struct Tally {
    double seconds = 0;
    int64_t passes = 0;
    double XRealtime() const { return seconds > 0 ? passes * kTrackSeconds / seconds : 0; }
};
Tally ours, peer;

using Clock = std::chrono::steady_clock;

void BM_FlacPlayerFillBuffer(benchmark::State& state) {
    uint8_t buffer[1024];
    for (auto _ : state) {
        const auto start = Clock::now();
        IStreamMixStream* stream = StreamMix_OpenMemoryStream(track.data(), static_cast<int32_t>(track.size()));
        FlacPlayer* player = StreamMix_FlacLoader(stream);
        if (player == nullptr) {
            state.SkipWithError("the player rejected the track");
            StreamMix_CloseStream(stream);
            return;
        }
        player->Retain();
        int64_t bytes = 0;
        for (int32_t got; (got = player->FillBuffer(buffer, sizeof buffer)) > 0;) bytes += got;
        benchmark::DoNotOptimize(bytes);
        player->Release();
        ours.seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++ours.passes;
        state.counters["bytes"] = static_cast<double>(bytes);
    }
}

// The peer: libFLAC's stream decoder reading the same memory block, with a
// write callback that only touches the block.
struct MemorySource {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    int64_t sink = 0;
};

FLAC__StreamDecoderReadStatus PeerRead(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client) {
    auto* source = static_cast<MemorySource*>(client);
    const size_t n = std::min(*bytes, source->size - source->pos);
    std::memcpy(buffer, source->data + source->pos, n);
    source->pos += n;
    *bytes = n;
    return n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderWriteStatus PeerWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                         const FLAC__int32* const channel[], void* client) {
    auto* source = static_cast<MemorySource*>(client);
    source->sink += channel[0][0] + channel[1][frame->header.blocksize - 1];
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void PeerMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata*, void*) {}
void PeerError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

void BM_LibFlacStreamDecoder(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = Clock::now();
        MemorySource source{track.data(), track.size()};
        FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
        FLAC__stream_decoder_set_md5_checking(decoder, true);
        FLAC__stream_decoder_init_stream(decoder, PeerRead, nullptr, nullptr, nullptr, nullptr, PeerWrite,
                                         PeerMetadata, PeerError, &source);
        while (FLAC__stream_decoder_get_state(decoder) != FLAC__STREAM_DECODER_END_OF_STREAM &&
               FLAC__stream_decoder_process_single(decoder)) {
        }
        const bool md5Matches = FLAC__stream_decoder_finish(decoder);
        FLAC__stream_decoder_delete(decoder);
        benchmark::DoNotOptimize(source.sink);
        peer.seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++peer.passes;
        if (!md5Matches) state.SkipWithError("MD5 mismatch");
    }
}

// Alternated, so that both sides see the same machine over the run.
BENCHMARK(BM_FlacPlayerFillBuffer)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LibFlacStreamDecoder)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FlacPlayerFillBuffer)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LibFlacStreamDecoder)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    testsupport::TempDir dir;
    const std::string wav = dir.file("track.wav");
    const std::string flac = dir.file("track.flac");
    if (!testsupport::RunCommand("sox -R -n -r 44100 -c 2 -b 16 -e signed -D " + testsupport::ShellQuote(wav) +
                                 " synth 60 pinknoise sine 440 vol 0.5") ||
        !testsupport::RunCommand("flac -s -f -o " + testsupport::ShellQuote(flac) + " " +
                                 testsupport::ShellQuote(wav))) {
        std::fprintf(stderr, "could not make the test track\n");
        return 1;
    }
    track = testsupport::ReadFileBytes(flac);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double a = ours.XRealtime();
    const double b = peer.XRealtime();
    std::cout.flush();
    std::printf("flac decode x-realtime: ours=%.1f libflac=%.1f ratio=%.3f\n", a, b, b > 0 ? a / b : 0.0);
    return 0;
}
