// The global mix of 1, 16 and 128 voices of 16-bit stereo at 44,100 Hz, at
// rate 1 (whole positions) and at rate 0.9977 (fractional positions), in
// 1,024-frame blocks through MixAllChannels, against libsamplerate's linear
// converter turning the same stereo input (as floats, its own format) at the
// same ratio with as many converters. Each figure is ns per voice-frame:
// the time of one block divided by voices x 1,024.
//
// The last line printed is
//   mixer ns/voice-frame: unity=<u> fractional=<f> libsamplerate_linear=<l> ratio=<f/l>
// where each figure is the mean over the three voice counts.

#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ChannelList.h"
#include "IStreamMixChannel.h"
#include "IStreamMixMusic.h"
#include "PlainRun.h"

namespace {

constexpr uint32_t kBlockFrames = 1024;
constexpr int32_t kSourceFrames = 1 << 16;
constexpr double kFractionalRate = 0.9977;

// 16-bit stereo noise shared by every voice.
const std::vector<int16_t>& SourceSamples() {
    static const std::vector<int16_t> samples = [] {
        std::mt19937 random(1234);
        std::uniform_int_distribution<int> dist(-20000, 20000);
        std::vector<int16_t> s(2 * kSourceFrames);
        for (int16_t& v : s) v = static_cast<int16_t>(dist(random));
        return s;
    }();
    return samples;
}

// A music that loops over the shared samples, starting at its own offset.
class LoopMusic final : public IStreamMixMusic {
public:
    explicit LoopMusic(int32_t startFrame) {
        sampleRate = 44100;
        channels = 2;
        bits = 16;
        length = kSourceFrames * 4;
        seekable = 1;
        start_ = startFrame * 4;
        destroyFunction = [](IStreamMixMusic* m) { delete static_cast<LoopMusic*>(m); };
    }
    int32_t FillBuffer(uint8_t* buffer, int32_t bytes) override {
        const uint8_t* data = reinterpret_cast<const uint8_t*>(SourceSamples().data());
        int32_t done = 0;
        int32_t pos = (start_ + position) % length;
        while (done < bytes) {
            const int32_t take = std::min(bytes - done, length - pos);
            std::memcpy(buffer + done, data + pos, static_cast<size_t>(take));
            done += take;
            pos = (pos + take) % length;
        }
        position = (position + done) % length;
        return done;
    }
    int32_t Seek(int32_t, int32_t) override { return 0; }

private:
    int32_t start_ = 0;
};

void FreeAll() {
    LockMixer();
    for (ChannelListEntry* e = ChannelList.first; e != nullptr; e = e->next) {
        e->channel->Stop();
        StreamMix_FreeChannelWhenStopped(e->channel);
    }
    UnlockMixer();
    float block[2];
    MixAllChannels(block, 1);
}

void BM_Mixer(benchmark::State& state, double rate) {
    const int voices = static_cast<int>(state.range(0));
    for (int v = 0; v < voices; ++v) {
        IStreamMixChannel* channel = (new LoopMusic(v * 997))->Cue(nullptr);
        channel->SetVolume(1.0f / voices);
        channel->SetRate(static_cast<float>(rate));
        channel->SetPaused(0);
    }
    std::vector<float> out(kBlockFrames * 2);
    for (auto _ : state) {
        MixAllChannels(out.data(), kBlockFrames);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_voice_frame"] = benchmark::Counter(
        static_cast<double>(voices) * kBlockFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    FreeAll();
}

void BM_LibsamplerateLinear(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    static const std::vector<float> input = [] {
        std::vector<float> f(SourceSamples().size());
        src_short_to_float_array(SourceSamples().data(), f.data(), static_cast<int>(f.size()));
        return f;
    }();
    std::vector<SRC_STATE*> converters;
    std::vector<long> positions;
    for (int v = 0; v < voices; ++v) {
        int error = 0;
        converters.push_back(src_new(SRC_LINEAR, 2, &error));
        positions.push_back((v * 997) % kSourceFrames);
    }
    std::vector<float> out(kBlockFrames * 2);
    // Input for one block, with room to spare, never wrapping past the source's end.
    const long inputFrames = static_cast<long>(kBlockFrames * kFractionalRate) + 64;
    for (auto _ : state) {
        for (int v = 0; v < voices; ++v) {
            if (positions[v] + inputFrames > kSourceFrames) positions[v] = 0;
            SRC_DATA data{};
            data.data_in = input.data() + 2 * positions[v];
            data.input_frames = inputFrames;
            data.data_out = out.data();
            data.output_frames = kBlockFrames;
            data.src_ratio = 1.0 / kFractionalRate;
            src_process(converters[v], &data);
            positions[v] += data.input_frames_used;
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_voice_frame"] = benchmark::Counter(
        static_cast<double>(voices) * kBlockFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    for (SRC_STATE* s : converters) src_delete(s);
}

}  // namespace

BENCHMARK_CAPTURE(BM_Mixer, unity, 1.0)->Arg(1)->Arg(16)->Arg(128);
BENCHMARK_CAPTURE(BM_Mixer, fractional, kFractionalRate)->Arg(1)->Arg(16)->Arg(128);
BENCHMARK(BM_LibsamplerateLinear)->Arg(1)->Arg(16)->Arg(128);

int main(int argc, char** argv) {
    // ns per voice-frame, summed and counted per benchmark family (over its voice counts).
    std::map<std::string, double> sums;
    std::map<std::string, int> counts;
    const bool ran = RunBenchmarksPlain(&argc, argv, [&](const BenchmarkRun& run) {
        const auto it = run.counters.find("ns_per_voice_frame");
        if (it == run.counters.end()) return;
        const std::string name = run.benchmark_name();
        const std::string family = name.substr(0, name.rfind('/'));
        sums[family] += it->second.value * 1e9;
        counts[family] += 1;
    });
    if (!ran) return 1;
    const auto mean = [&](const std::string& family) { return counts[family] > 0 ? sums[family] / counts[family] : 0.0; };
    const double unity = mean("BM_Mixer/unity");
    const double fractional = mean("BM_Mixer/fractional");
    const double peer = mean("BM_LibsamplerateLinear");
    std::printf("mixer ns/voice-frame: unity=%.3f fractional=%.3f libsamplerate_linear=%.3f ratio=%.3f\n", unity, fractional,
                peer, peer > 0.0 ? fractional / peer : 0.0);
    return 0;
}
