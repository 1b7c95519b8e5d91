// How long a track load keeps the global mix waiting, per format. A load is
// what the engine's CueMusic does on the main thread: open the file, let the
// format's loader read its headers (WAV, FLAC, Ogg Vorbis) or the whole
// module (IT), then cue the music on a new channel with IStreamMixMusic::Cue.
// Of these only Cue takes MixerMutex, which the audio thread needs for every
// block; its duration bounds the time the lock is held. Each format is loaded
// 40 times from a file (30 s of noise for the audio formats, the generated
// 32-channel module); no audio thread runs, so nothing waits to take the lock.
//
// Counters per format: the longest and median Cue (µs, the lock's hold),
// the longest load through the loader (ms, no lock held), the longest seek
// to the middle through the channel (µs; it holds the channel's mutex, which
// the mix of that channel waits for), and the longest destruction of a
// finished channel with its player inside the mix (µs: the audio thread's
// share of replacing a track).
//
// The last line printed is
//   mix lock held by a load, longest us: wav=<w> flac=<f> ogg=<o> module=<m>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "../tests/streammix/players/TrackerModuleFixtures.h"
#include "ChannelList.h"
#include "DumbPlayer.h"
#include "FlacPlayer.h"
#include "IStreamMixChannel.h"
#include "IStreamMixStream.h"
#include "OggPlayer.h"
#include "PlainRun.h"
#include "TestSupport.h"
#include "WavPlayer.h"

namespace {

constexpr int kLoads = 40;
constexpr int kSeconds = 30;

using Clock = std::chrono::steady_clock;
using Loader = IStreamMixMusic* (*)(IStreamMixStream*);

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

testsupport::TempDir& Dir() {
    static testsupport::TempDir dir;
    return dir;
}

// The fixture of each format, made once.
std::string Fixture(const std::string& format) {
    static std::map<std::string, std::string> paths;
    if (const auto it = paths.find(format); it != paths.end()) return it->second;
    using testsupport::RunCommand;
    using testsupport::ShellQuote;
    const std::string wav = Dir().file("music.wav");
    if (paths.empty() && !RunCommand("sox -R -r 44100 -c 2 -n -b 16 " + ShellQuote(wav) + " synth " +
                                     std::to_string(kSeconds) + " pinknoise vol 0.5")) {
        return {};
    }
    std::string path = Dir().file("music." + format);
    bool made = true;
    if (format == "wav") {
        path = wav;
    } else if (format == "flac") {
        made = RunCommand("flac -s -f -o " + ShellQuote(path) + " " + ShellQuote(wav));
    } else if (format == "ogg") {
        made = RunCommand("oggenc -Q -q 5 -o " + ShellQuote(path) + " " + ShellQuote(wav));
    } else {
        path = Dir().file("music.it");
        const std::vector<uint8_t> bytes = trackerfixtures::MakeBenchModule();
        testsupport::WriteFileBytes(path, bytes);
    }
    if (!made) return {};
    paths[format] = path;
    return path;
}

struct Figures {
    double longestCueUs = 0.0;
};
std::map<std::string, Figures> gFigures;

void BM_Load(benchmark::State& state, const std::string& format, Loader loader) {
    const std::string path = Fixture(format);
    if (path.empty()) {
        state.SkipWithError("could not make the fixture (sox, flac and oggenc are needed)");
        return;
    }
    std::vector<double> cues;
    double longestLoadMs = 0.0, longestFreeUs = 0.0, longestSeekUs = 0.0;
    std::vector<float> block(2 * 1024);
    for (auto _ : state) {
        for (int i = 0; i < kLoads; ++i) {
            const Clock::time_point start = Clock::now();
            IStreamMixStream* stream = StreamMix_OpenFileStream(path.c_str());
            IStreamMixMusic* music = stream != nullptr ? loader(stream) : nullptr;
            const Clock::time_point loaded = Clock::now();
            if (music == nullptr) {
                StreamMix_CloseStream(stream);
                state.SkipWithError("the loader refused its fixture");
                return;
            }
            IStreamMixChannel* channel = music->Cue(nullptr);
            const Clock::time_point cued = Clock::now();
            channel->SetPaused(0);
            MixAllChannels(block.data(), 1024);
            const Clock::time_point seeking = Clock::now();
            channel->Seek(channel->GetLength(1) / 2, 1);  // holds the channel's mutex, which the mix needs
            const Clock::time_point sought = Clock::now();
            MixAllChannels(block.data(), 1024);

            channel->Stop();
            StreamMix_FreeChannelWhenStopped(channel);
            const Clock::time_point freeing = Clock::now();
            MixAllChannels(block.data(), 1024);  // destroys the channel and its player
            const Clock::time_point freed = Clock::now();

            longestLoadMs = std::max(longestLoadMs, Micros(loaded - start) / 1000.0);
            cues.push_back(Micros(cued - loaded));
            longestFreeUs = std::max(longestFreeUs, Micros(freed - freeing));
            longestSeekUs = std::max(longestSeekUs, Micros(sought - seeking));
        }
    }
    std::sort(cues.begin(), cues.end());
    gFigures[format].longestCueUs = cues.back();
    state.counters["cue_longest_us"] = cues.back();
    state.counters["cue_median_us"] = cues[cues.size() / 2];
    state.counters["load_longest_ms"] = longestLoadMs;
    state.counters["free_in_mix_longest_us"] = longestFreeUs;
    state.counters["seek_longest_us"] = longestSeekUs;
}

IStreamMixMusic* LoadFlac(IStreamMixStream* s) { return StreamMix_FlacLoader(s); }
IStreamMixMusic* LoadOgg(IStreamMixStream* s) { return StreamMix_OggLoader(s); }
IStreamMixMusic* LoadModule(IStreamMixStream* s) { return StreamMix_DumbLoader(s); }

}  // namespace

BENCHMARK_CAPTURE(BM_Load, wav, std::string("wav"), &StreamMix_WavLoader)->Iterations(1);
BENCHMARK_CAPTURE(BM_Load, flac, std::string("flac"), &LoadFlac)->Iterations(1);
BENCHMARK_CAPTURE(BM_Load, ogg, std::string("ogg"), &LoadOgg)->Iterations(1);
BENCHMARK_CAPTURE(BM_Load, module, std::string("module"), &LoadModule)->Iterations(1);

int main(int argc, char** argv) {
    if (!RunBenchmarksPlain(&argc, argv)) return 1;
    std::printf("mix lock held by a load, longest us: wav=%.1f flac=%.1f ogg=%.1f module=%.1f\n",
                gFigures["wav"].longestCueUs, gFigures["flac"].longestCueUs, gFigures["ogg"].longestCueUs,
                gFigures["module"].longestCueUs);
    return 0;
}
