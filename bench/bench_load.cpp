// From a click to sound: the time from CueMusic of a file (through the
// application's loader registry, FLAC, WAV, Ogg Vorbis and tracker modules
// in that order) and ResumeChannel to the first mixed block of 1,024 frames
// that is not silent, offline (MixAllChannels called directly, no device).
// Files: three minutes of 44.1 kHz stereo 16-bit as WAV, FLAC and Ogg Vorbis
// (a sweep over pink noise, made with sox, flac and oggenc), and a generated
// 32-channel IT module. The files are in the page cache (they were just
// written, and every iteration reads them again). Each iteration is timed on
// its own; the summary gives each format's mean in milliseconds.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "../tests/streammix/players/TrackerModuleFixtures.h"
#include "ChannelList.h"
#include "PlainRun.h"
#include "StreamMixOperations.h"
#include "TestSupport.h"
#include "TMusicFormats.h"
#include "TString.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kBlockFrames = 1024;
constexpr int kMaxBlocks = 200;  // a file silent this long has failed

std::map<std::string, std::string> paths;  // format name -> file

void BM_LoadToSound(benchmark::State& state, const std::string& format) {
    const Ref<TString> path = NewString(paths[format]);
    std::vector<float> block(2 * kBlockFrames);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        Ref<TStreamMixChannel> channel = CueMusic(path, 0);
        ResumeChannel(channel);
        int blocks = 0;
        bool heard = false;
        while (channel && !heard && blocks++ < kMaxBlocks) {
            MixAllChannels(block.data(), kBlockFrames);
            heard = std::any_of(block.begin(), block.end(), [](float v) { return v != 0.0f; });
        }
        const Clock::time_point end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (!heard) {
            state.SkipWithError(("no sound from " + format).c_str());
            break;
        }
        StopChannel(channel);
        channel = nullptr;
        MixAllChannels(block.data(), 1);  // frees the engine channel
    }
}

BENCHMARK_CAPTURE(BM_LoadToSound, wav, std::string("wav"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK_CAPTURE(BM_LoadToSound, flac, std::string("flac"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK_CAPTURE(BM_LoadToSound, ogg, std::string("ogg"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK_CAPTURE(BM_LoadToSound, module, std::string("module"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

bool Make(const std::string& command) {
    if (testsupport::RunCommand(command)) return true;
    std::fprintf(stderr, "bench_load: could not make the files: %s\n", command.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    using testsupport::ShellQuote;
    testsupport::TempDir dir;
    paths["wav"] = dir.file("track.wav");
    paths["flac"] = dir.file("track.flac");
    paths["ogg"] = dir.file("track.ogg");
    paths["module"] = dir.file("track.it");
    if (!Make("sox -R -r 44100 -c 2 -n -b 16 " + ShellQuote(paths["wav"]) +
              " synth 180 sine 300-3000 pinknoise vol 0.5") ||
        !Make("flac -s -f -o " + ShellQuote(paths["flac"]) + " " + ShellQuote(paths["wav"])) ||
        !Make("oggenc -Q -q 3 -o " + ShellQuote(paths["ogg"]) + " " + ShellQuote(paths["wav"]))) {
        return 1;
    }
    testsupport::WriteFileBytes(paths["module"], trackerfixtures::MakeBenchModule());

    InitFlacModule();
    InitWavModule();
    InitOggModule();
    InitDumbModule();

    // Each format's mean time, from "BM_LoadToSound/<format>".
    std::map<std::string, double> milliseconds;
    const bool ran = RunBenchmarksPlain(&argc, argv, [&](const BenchmarkRun& run) {
        const std::string& name = run.run_name.function_name;
        milliseconds[name.substr(name.find('/') + 1)] = run.GetAdjustedRealTime();
    });
    if (!ran) return 1;
    std::printf("load-to-sound ms: wav=%.2f flac=%.2f ogg=%.2f module=%.2f\n", milliseconds["wav"], milliseconds["flac"],
                milliseconds["ogg"], milliseconds["module"]);
    return 0;
}
