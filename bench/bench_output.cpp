// The output's latency and gaps: a 1 kHz sine at 0.5 plays through the
// RtAudio output driver into the sound server's null sink for 20 s while the
// sink's monitor is recorded, twice: first with no other load, then while six
// threads spin. Each run starts a fresh driver, so the stream starts with its
// fewest buffers and grows them at gaps. Every 10 ms of the recording that is
// not that sine at that level (a gap, a repeat, a skip, a jump) is faulty;
// each run of faulty windows is one gap.
//
// Needs the sound server that scripts/bench starts (PULSE_SERVER and
// XDG_RUNTIME_DIR point at it). Counters: gaps, those in the first 5 s and
// after; the server's latency for the stream at the end of the run (its
// buffer plus the sink's, as `pactl` reports them); the buffers the stream
// plays with then; the longest time between two refills of the playing music
// on the audio thread (nominally a block, 23.2 ms, or less).
//
// The last line printed is
//   output latency ms: idle=<ms> loaded=<ms> gaps_idle=<g> gaps_loaded_after_5s=<g>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ChannelList.h"
#include "IStreamMixChannel.h"
#include "IStreamMixMusic.h"
#include "PlainRun.h"
#include "RtAudioDriver.h"
#include "SineRecording.h"
#include "SoundServer.h"

namespace {

constexpr int kSeconds = 20;
constexpr int kSettleSeconds = 5;  // the loaded run's gaps count from here on
constexpr int kBusyThreads = 6;
constexpr double kHertz = 1000.0;
constexpr float kLevel = 0.5f;
constexpr int kRate = 44100;

using Clock = std::chrono::steady_clock;

// One second of the sine, stereo float, looped (a whole number of periods);
// notes the longest time between two of its refills.
class TimedSine final : public IStreamMixMusic {
public:
    TimedSine() : samples_(2 * kRate) {
        for (int i = 0; i < kRate; ++i) {
            samples_[2 * i] = samples_[2 * i + 1] =
                kLevel * static_cast<float>(std::sin(2.0 * M_PI * kHertz * i / kRate));
        }
        sampleRate = kRate;
        channels = 2;
        bits = 32;
        length = static_cast<int32_t>(samples_.size() * sizeof(float));
        seekable = 1;
        destroyFunction = [](IStreamMixMusic* m) { delete static_cast<TimedSine*>(m); };
    }
    int32_t FillBuffer(uint8_t* buffer, int32_t bytes) override {
        const int64_t now = Clock::now().time_since_epoch().count();
        const int64_t last = lastFill_.exchange(now, std::memory_order_relaxed);
        if (last != 0 && longest_.load(std::memory_order_relaxed) < now - last) {
            longest_.store(now - last, std::memory_order_relaxed);
        }
        if (status == 0 || bytes <= 0) return 0;
        bytes -= bytes % 8;
        const uint8_t* data = reinterpret_cast<const uint8_t*>(samples_.data());
        int32_t done = 0;
        int32_t pos = position;
        while (done < bytes) {
            const int32_t take = std::min(bytes - done, length - pos);
            std::memcpy(buffer + done, data + pos, static_cast<size_t>(take));
            done += take;
            pos = (pos + take) % length;
        }
        position = pos;
        return done;
    }
    int32_t Seek(int32_t, int32_t) override { return 0; }

    // The longest time between two refills since the last call, in ms.
    double TakeLongestIntervalMs() {
        lastFill_.store(0, std::memory_order_relaxed);
        return std::chrono::duration<double, std::milli>(Clock::duration(longest_.exchange(0))).count();
    }

private:
    ~TimedSine() = default;
    std::vector<float> samples_;
    std::atomic<int64_t> lastFill_{0};  // Clock ticks; 0 before the first refill
    std::atomic<int64_t> longest_{0};
};

// Threads that spin until the object goes.
class BusyThreads {
public:
    explicit BusyThreads(int count) {
        for (int i = 0; i < count; ++i) {
            threads_.emplace_back([this] {
                uint64_t x = 1;
                while (!stop_.load(std::memory_order_relaxed)) x = x * 6364136223846793005ULL + 1;
                benchmark::DoNotOptimize(x);
            });
        }
    }
    ~BusyThreads() {
        stop_ = true;
        for (std::thread& t : threads_) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// The stream's latency on the server in ms: buffer plus sink, summed over
// the sink inputs (the driver's stream is the only one); -1 if none shows.
double ServerLatencyMs() {
    const std::string text = soundserver::CommandOutput("timeout 5 pactl list sink-inputs 2>/dev/null");
    double usec = 0.0;
    bool found = false;
    for (const char* key : {"Buffer Latency: ", "Sink Latency: "}) {
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
            usec += std::atof(text.c_str() + at + std::strlen(key));
            found = true;
        }
    }
    return found ? usec / 1000.0 : -1.0;
}

// One run's figures; `measured` once its recording was checked.
struct Result {
    bool measured = false;
    int gaps = 0;       // in the whole recording
    int gapsLater = 0;  // after its first kSettleSeconds
    double latencyMs = -1.0;
};
Result gResults[2];  // idle, loaded

// Argument: the spinning threads (0 or kBusyThreads).
void BM_OutputLatency(benchmark::State& state) {
    const int busyThreads = static_cast<int>(state.range(0));
    Result& result = gResults[busyThreads == 0 ? 0 : 1];
    if (!soundserver::ServerAnswers()) {
        state.SkipWithError(soundserver::NoServerHelp());
        return;
    }
    auto* sine = new TimedSine;
    IStreamMixChannel* channel = sine->Cue(nullptr);
    channel->SetLoopMode(1);
    channel->SetPaused(0);
    for (auto _ : state) {
        BusyThreads busy(busyThreads);
        RtAudioDriver driver;
        if (driver.Startup() != 1) {
            state.SkipWithError("the output did not start");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(400));  // past the stream's start
        sine->TakeLongestIntervalMs();
        const std::vector<float> recording = soundserver::RecordMonitor(static_cast<size_t>(kSeconds) * kRate);
        result.latencyMs = ServerLatencyMs();
        state.counters["server_latency_ms"] = result.latencyMs;
        state.counters["buffers"] = driver.StreamBuffers();
        state.counters["longest_refill_interval_ms"] = sine->TakeLongestIntervalMs();
        driver.Shutdown();
        if (recording.size() != static_cast<size_t>(kSeconds) * kRate * 2) {
            state.SkipWithError("the recorder delivered too little");
            break;
        }
        const size_t settled = static_cast<size_t>(kSettleSeconds) * kRate * 2;
        result.gaps = sinerecording::CountGaps(recording, kLevel);
        result.gapsLater = sinerecording::CountGaps(
            std::vector<float>(recording.begin() + static_cast<std::ptrdiff_t>(settled), recording.end()), kLevel);
        result.measured = true;
        state.counters["gaps"] = result.gaps;
        state.counters["gaps_after_5s"] = result.gapsLater;
    }
    channel->Stop();
    StreamMix_FreeChannelWhenStopped(channel);
    float block[2];
    MixAllChannels(block, 1);  // frees it
}

}  // namespace

BENCHMARK(BM_OutputLatency)
    ->ArgName("busy_threads")
    ->Arg(0)
    ->Arg(kBusyThreads)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    if (!RunBenchmarksPlain(&argc, argv)) return 1;
    const Result& idle = gResults[0];
    const Result& loaded = gResults[1];
    if (idle.measured && loaded.measured) {
        std::printf("output latency ms: idle=%.1f loaded=%.1f gaps_idle=%d gaps_loaded_after_5s=%d\n", idle.latencyMs,
                    loaded.latencyMs, idle.gaps, loaded.gapsLater);
        return 0;
    }
    std::printf("output latency ms: not measured (no sound server or no recording)\n");
    return 1;
}
