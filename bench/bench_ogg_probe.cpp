// What the Ogg Vorbis crash probe costs a load, for a chained file of 100
// short links (0.1 s each, 44.1 kHz stereo, each made by oggenc with its own
// stream serial, concatenated) against one link of the same 10 s of audio.
// The probe runs over the file's bytes in memory (a fork, vorbisfile in the
// child, every link reached); the load is the Ogg Vorbis loader over a file
// stream of the chain (the probe, then vorbisfile's open in this process),
// the player released again. Each iteration is timed on its own.
//
// Last line: "ogg probe ms: links100=<a> one_link=<b> load_links100=<c>",
// the mean milliseconds of each.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "IStreamMixStream.h"
#include "OggPlayer.h"
#include "OggProbe.h"
#include "PlainRun.h"
#include "TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLinks = 100;
constexpr int kLinkFrames = 4410;  // 0.1 s at 44.1 kHz

std::vector<uint8_t> g_chain;    // the 100 links
std::vector<uint8_t> g_oneLink;  // the same audio as one link
std::string g_chainPath;

void BM_Probe(benchmark::State& state, const std::vector<uint8_t>* bytes) {
    ChildProbeSource source;
    source.data = bytes->data();
    source.size = static_cast<int32_t>(bytes->size());
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const bool clean = OggProbeFile(source);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!clean) {
            state.SkipWithError("the probe refused a valid file");
            break;
        }
    }
}

void BM_LoadChain(benchmark::State& state) {
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        IStreamMixStream* stream = StreamMix_OpenFileStream(g_chainPath.c_str());
        OggPlayer* player = stream != nullptr ? StreamMix_OggLoader(stream) : nullptr;
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (player == nullptr) {
            StreamMix_CloseStream(stream);
            state.SkipWithError("the loader refused a valid file");
            break;
        }
        player->Retain();
        player->Release();  // closes the stream
    }
}

BENCHMARK_CAPTURE(BM_Probe, links100, &g_chain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_Probe, one_link, &g_oneLink)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_LoadChain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

bool Make(const std::string& command) {
    if (testsupport::RunCommand(command)) return true;
    std::fprintf(stderr, "bench_ogg_probe: could not make the files: %s\n", command.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    using testsupport::ShellQuote;
    testsupport::TempDir dir;
    const std::string wav = dir.file("all.wav");
    const std::string one = dir.file("one.ogg");
    if (!Make("sox -R -r 44100 -c 2 -n -b 16 " + ShellQuote(wav) + " synth " + std::to_string(kLinks * kLinkFrames) +
              "s sine 300-3000 pinknoise vol 0.5") ||
        !Make("oggenc -Q -q 3 --serial 1000 -o " + ShellQuote(one) + " " + ShellQuote(wav))) {
        return 1;
    }
    g_oneLink = testsupport::ReadFileBytes(one);
    for (int link = 0; link < kLinks; ++link) {
        const std::string part = dir.file("part.wav");
        const std::string ogg = dir.file("part.ogg");
        if (!Make("sox " + ShellQuote(wav) + " " + ShellQuote(part) + " trim " + std::to_string(link * kLinkFrames) +
                  "s " + std::to_string(kLinkFrames) + "s") ||
            !Make("oggenc -Q -q 3 --serial " + std::to_string(link + 1) + " -o " + ShellQuote(ogg) + " " +
                  ShellQuote(part))) {
            return 1;
        }
        const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(ogg);
        g_chain.insert(g_chain.end(), bytes.begin(), bytes.end());
    }
    g_chainPath = dir.file("chain.ogg");
    testsupport::WriteFileBytes(g_chainPath, g_chain);

    // Each benchmark's mean time, by the name after "BM_...".
    std::map<std::string, double> milliseconds;
    const bool ran = RunBenchmarksPlain(&argc, argv, [&](const BenchmarkRun& run) {
        const std::string& name = run.run_name.function_name;
        const size_t slash = name.find('/');
        milliseconds[slash == std::string::npos ? name : name.substr(slash + 1)] = run.GetAdjustedRealTime();
    });
    if (!ran) return 1;
    std::printf("ogg probe ms: links100=%.2f one_link=%.2f load_links100=%.2f\n", milliseconds["links100"],
                milliseconds["one_link"], milliseconds["BM_LoadChain"]);
    return 0;
}
