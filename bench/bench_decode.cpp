// Decoding a whole track into memory: a memory channel made by
// CreateMemAudioStream, its worker decoding while the caller waits for it to
// end, against filling the same player directly on one
// thread in the same 44,100-byte requests into the same kind of memory.
// Three tracks of three minutes (at least), 44.1 kHz 16-bit stereo: a FLAC
// and an Ogg Vorbis file made at start with sox, flac and oggenc, and a
// generated 32-channel IT module. Each side runs seven times per track,
// alternately; each side's best run counts. The destinations are touched
// before they are timed, so that page faults are not measured.
//
// Last line: "decode-to-memory x-realtime: flac=<f> ogg=<o> module=<m>
// ratio_min=<r>", where x-realtime is seconds of audio decoded into memory
// per second of wall time through the memory channel, and ratio_min is the
// smallest of the three ratios of the channel's x-realtime to the direct
// fill's.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "../tests/streammix/players/TrackerModuleFixtures.h"
#include "CreateMemAudioStream.h"
#include "MemAudioStream.h"
#include "StreamMixOperations.h"
#include "TMusicFormats.h"
#include "TString.h"
#include "TestSupport.h"
#include "ThreadObject.h"

namespace {

constexpr int kRuns = 7;
constexpr int32_t kChunk = MemAudioStream::kChunkBytes;

struct Track {
    const char* name;
    Ref<TMusic> music;
    int64_t bytes = 0;                  // what a direct fill delivers
    std::vector<uint8_t> directMemory;  // each side's own destination
    std::vector<uint8_t> channelMemory;
    double bestDirect = std::numeric_limits<double>::infinity();  // seconds
    double bestChannel = std::numeric_limits<double>::infinity();

    double AudioSeconds() const {
        const double perSecond = music->GetSampleRate() * music->GetChannels() * (music->GetBits() / 8.0);
        return perSecond > 0 ? bytes / perSecond : 0;
    }
};

std::vector<Track> tracks;

using Clock = std::chrono::steady_clock;

// Fills the whole track from its first frame, chunk after chunk, into
// `memory`, or over and over into one chunk there when `stay` is set (to
// measure the track); the bytes delivered.
int64_t FillDirectly(TMusic& music, uint8_t* memory, bool stay = false) {
    music.Seek(0, 1);
    music.SetLoopMode(0);
    music.SetStatus(1);
    int64_t bytes = 0;
    for (;;) {
        const int32_t got = music.FillBuffer(stay ? memory : memory + bytes, kChunk);
        bytes += std::max(got, 0);
        if (got < kChunk) return bytes;
    }
}

void BM_Direct(benchmark::State& state, Track* track) {
    for (auto _ : state) {
        const auto start = Clock::now();
        const int64_t bytes = FillDirectly(*track->music, track->directMemory.data());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (bytes != track->bytes) state.SkipWithError("the direct fill delivered another length");
        state.SetIterationTime(seconds);
        track->bestDirect = std::min(track->bestDirect, seconds);
    }
}

void BM_Channel(benchmark::State& state, Track* track) {
    for (auto _ : state) {
        const auto start = Clock::now();
        Ref<TStreamMixChannel> channel = CreateMemAudioStream(track->music, track->channelMemory.data());
        if (!channel) {
            state.SkipWithError("no memory channel");
            return;
        }
        // The worker ends by itself once the music is decoded: waiting for
        // it costs no polling.
        auto* memory = static_cast<MemAudioStream*>(channel->_channel);
        memory->thread->Join();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (channel->Playing() != 0 || memory->writePointer != track->channelMemory.data() + track->bytes)
            state.SkipWithError("the channel decoded another length");
        channel = nullptr;
        state.SetIterationTime(seconds);
        track->bestChannel = std::min(track->bestChannel, seconds);
    }
}

bool MakeFiles(const testsupport::TempDir& dir, std::string& flac, std::string& ogg, std::string& module) {
    using testsupport::RunCommand;
    using testsupport::ShellQuote;
    const std::string wav = dir.file("track.wav");
    flac = dir.file("track.flac");
    ogg = dir.file("track.ogg");
    module = dir.file("track.it");
    // 24 orders of 64 rows at speed 6, tempo 125: 184 s.
    trackerfixtures::SongShape song;
    song.channels = 32;
    song.orders = 24;
    song.speed = 6;
    song.tempo = 125;
    testsupport::WriteFileBytes(module, trackerfixtures::MakeIt(song));
    return RunCommand("sox -R -n -r 44100 -c 2 -b 16 -e signed " + ShellQuote(wav) +
                      " synth 180 pinknoise sine 440 vol 0.5") &&
           RunCommand("flac -s -f -o " + ShellQuote(flac) + " " + ShellQuote(wav)) &&
           RunCommand("oggenc -Q -q 3 -o " + ShellQuote(ogg) + " " + ShellQuote(wav));
}

}  // namespace

int main(int argc, char** argv) {
    testsupport::TempDir dir;
    std::string flac, ogg, module;
    if (!MakeFiles(dir, flac, ogg, module)) {
        std::fprintf(stderr, "could not make the test tracks\n");
        return 1;
    }
    InitFlacModule();
    InitOggModule();
    InitDumbModule();
    tracks.reserve(3);
    for (auto [name, path] : {std::pair{"flac", flac}, std::pair{"ogg", ogg}, std::pair{"module", module}}) {
        Track& track = tracks.emplace_back();
        track.name = name;
        track.music = LoadMusic(NewString(path));
        if (!track.music) {
            std::fprintf(stderr, "%s did not load\n", name);
            return 1;
        }
        std::vector<uint8_t> chunk(kChunk);
        track.bytes = FillDirectly(*track.music, chunk.data(), true);
        track.directMemory.assign(static_cast<size_t>(track.bytes + kChunk), 1);
        track.channelMemory.assign(static_cast<size_t>(track.bytes + kChunk), 1);
    }

    for (int run = 0; run < kRuns; ++run) {
        for (Track& track : tracks) {
            benchmark::RegisterBenchmark((std::string("decode/") + track.name + "/direct_fill").c_str(), BM_Direct,
                                         &track)
                ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((std::string("decode/") + track.name + "/memory_channel").c_str(),
                                         BM_Channel, &track)
                ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    double x[3] = {0, 0, 0};
    double ratioMin = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < tracks.size(); ++i) {
        const Track& track = tracks[i];
        x[i] = track.AudioSeconds() / track.bestChannel;
        ratioMin = std::min(ratioMin, track.bestDirect / track.bestChannel);
    }
    tracks.clear();
    std::fflush(stdout);
    std::printf("decode-to-memory x-realtime: flac=%.1f ogg=%.1f module=%.1f ratio_min=%.3f\n", x[0], x[1], x[2],
                ratioMin);
    return 0;
}
