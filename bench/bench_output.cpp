// The output under load: a 1 kHz sine at 0.5 plays through the RtAudio
// output driver into the sound server's null sink for 20 s while six threads
// spin, and the sink's monitor is recorded over those 20 s. Every 10 ms of
// the recording that is not that sine at that level (a gap, a repeat, a skip,
// a jump) is faulty; each run of faulty windows is one gap.
//
// Needs the sound server that scripts/bench starts (PULSE_SERVER and
// XDG_RUNTIME_DIR point at it). Counters: gaps; the server's latency for the
// stream (its buffer plus the sink's, as `pactl` reports them, midway); the
// longest time between two refills of the playing music on the audio thread
// (nominally a block, 23.2 ms, or less).
//
// The last line printed is
//   output gaps under load: gaps=<g> seconds=<s> busy_threads=<t>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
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

struct Result {
    bool measured = false;
    int gaps = 0;
};
Result gResult;

void BM_OutputUnderLoad(benchmark::State& state) {
    if (!soundserver::ServerAnswers()) {
        state.SkipWithError(soundserver::NoServerHelp());
        return;
    }
    auto* sine = new TimedSine;
    IStreamMixChannel* channel = sine->Cue(nullptr);
    channel->SetLoopMode(1);
    channel->SetPaused(0);
    RtAudioDriver driver;
    if (driver.Startup() != 1) {
        state.SkipWithError("the output did not start");
        return;
    }
    for (auto _ : state) {
        BusyThreads busy(kBusyThreads);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));  // past the stream's start
        sine->TakeLongestIntervalMs();
        double latency = -1.0;
        std::thread probe([&latency] {
            std::this_thread::sleep_for(std::chrono::seconds(kSeconds / 2));
            latency = ServerLatencyMs();
        });
        const std::vector<float> recording = soundserver::RecordMonitor(static_cast<size_t>(kSeconds) * kRate);
        probe.join();
        state.counters["longest_refill_interval_ms"] = sine->TakeLongestIntervalMs();
        state.counters["server_latency_ms"] = latency;
        if (recording.size() != static_cast<size_t>(kSeconds) * kRate * 2) {
            state.SkipWithError("the recorder delivered too little");
            break;
        }
        gResult.gaps = sinerecording::CountGaps(recording, kLevel);
        gResult.measured = true;
        state.counters["gaps"] = gResult.gaps;
    }
    driver.Shutdown();
    channel->Stop();
    StreamMix_FreeChannelWhenStopped(channel);
    float block[2];
    MixAllChannels(block, 1);  // frees it
}

}  // namespace

BENCHMARK(BM_OutputUnderLoad)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char** argv) {
    if (!RunBenchmarksPlain(&argc, argv)) return 1;
    if (gResult.measured) {
        std::printf("output gaps under load: gaps=%d seconds=%d busy_threads=%d\n", gResult.gaps, kSeconds,
                    kBusyThreads);
    } else {
        std::printf("output gaps under load: not measured (no sound server or no recording)\n");
    }
    return gResult.measured ? 0 : 1;
}
