// The output's latency and gaps: a 1 kHz sine at 0.5 plays through the
// RtAudio output driver into the sound server's null sink for 20 s while the
// sink's monitor is recorded, twice: first with no other load, then while six
// threads spin. Each run starts a fresh driver, so the stream starts with its
// fewest buffers and grows them at gaps. Every 10 ms of the recording that is
// not that sine at that level (a gap, a repeat, a skip, a jump) is faulty;
// each run of faulty windows is one gap.
//
// Then, on the idle run's stream, and once more on a stream of each
// buffering the output grows through (3, 6, 12, 20 buffers), the time from a
// frame's mix to its arrival in the sink: the music goes silent, then starts
// the sine at a refill whose time it notes (the callback that mixes the
// frame); a recorder of the sink's monitor notes when that first frame comes
// (the time its read returned, less the frames after it in the read). The
// median of 5 probes. It is what the trace, drawn from the mix, runs ahead
// of what is heard, plus the recorder's own delivery (the monitor hands out
// 10 ms fragments).
//
// Needs the sound server that scripts/bench starts (PULSE_SERVER and
// XDG_RUNTIME_DIR point at it). Counters: gaps, those in the first 5 s and
// after; the server's latency for the stream at the end of the run (its
// buffer plus the sink's, as `pactl` reports them); the buffers the stream
// plays with then and the growths that took it there; the longest time
// between two refills of the playing music on the audio thread (nominally a
// block, 23.2 ms, or less); the mix-to-sink time.
//
// The last line printed is
//   output latency ms: idle=<ms> loaded=<ms> gaps_idle=<g> gaps_loaded_after_5s=<g> growths_idle=<n> mix_to_sink_ms=<ms>

#include <benchmark/benchmark.h>

#include <unistd.h>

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

int64_t NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// One second of the sine, stereo float, looped (a whole number of periods);
// notes the longest time between two of its refills. For a latency probe it
// can go silent, and start the sine again from its first frame at the next
// refill, noting when.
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
        switch (mode_.load()) {
            case kSilent:
                std::memset(buffer, 0, static_cast<size_t>(bytes));
                return bytes;
            case kStartAtNextFill:
                position = 0;
                startedNs_ = NowNs();
                mode_ = kPlaying;
                break;
            default:
                break;
        }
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

    // Goes silent from the next refill on.
    void Silence() { mode_ = kSilent; }
    // Starts the sine again at the next refill; StartedNs() tells when.
    void StartAtNextFill() {
        startedNs_ = 0;
        mode_ = kStartAtNextFill;
    }
    // When the sine started again (the steady clock, ns); 0: not yet.
    int64_t StartedNs() const { return startedNs_; }

    // The longest time between two refills since the last call, in ms.
    double TakeLongestIntervalMs() {
        lastFill_.store(0, std::memory_order_relaxed);
        return std::chrono::duration<double, std::milli>(Clock::duration(longest_.exchange(0))).count();
    }

private:
    enum Mode { kPlaying, kSilent, kStartAtNextFill };
    ~TimedSine() = default;
    std::atomic<int> mode_{kPlaying};
    std::atomic<int64_t> startedNs_{0};
    std::vector<float> samples_;
    std::atomic<int64_t> lastFill_{0};  // Clock ticks; 0 before the first refill
    std::atomic<int64_t> longest_{0};
};

// A TimedSine cued on a looping channel that plays; the channel is handed
// back to the mix, which frees it and the music, when the object goes.
struct PlayingSine {
    PlayingSine() : sine(new TimedSine), channel(sine->Cue(nullptr)) {
        channel->SetLoopMode(1);
        channel->SetPaused(0);
    }
    ~PlayingSine() {
        channel->Stop();
        StreamMix_FreeChannelWhenStopped(channel);
        float block[2];
        MixAllChannels(block, 1);  // frees it
    }
    PlayingSine(const PlayingSine&) = delete;
    PlayingSine& operator=(const PlayingSine&) = delete;

    TimedSine* const sine;
    IStreamMixChannel* const channel;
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

// Records the null sink's monitor and notes, for each probe, when the first
// frame above silence arrived after the probe was armed.
class OnsetRecorder {
public:
    OnsetRecorder() {
        pipe_ = popen(
            "exec parec --raw --format=float32le --rate=44100 --channels=2 --latency-msec=10 -d nullsink.monitor "
            "2>/dev/null",
            "r");
        if (pipe_ != nullptr) thread_ = std::thread([this] { Run(); });
    }
    ~OnsetRecorder() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (pipe_ != nullptr) pclose(pipe_);
    }
    bool Running() const { return pipe_ != nullptr; }
    // Looks for the next frame above silence from now on.
    void Arm() {
        onsetNs_ = 0;
        armed_ = true;
    }
    // When it arrived (the steady clock, ns); 0: not yet.
    int64_t OnsetNs() const { return onsetNs_; }

private:
    void Run() {
        std::vector<float> block(2 * 4096);
        const int fd = fileno(pipe_);
        size_t carried = 0;  // bytes of a frame split between reads
        while (!stop_) {
            const ssize_t got = read(fd, reinterpret_cast<char*>(block.data()) + carried, block.size() * 4 - carried);
            const int64_t now = NowNs();
            if (got <= 0) break;
            const size_t bytes = carried + static_cast<size_t>(got);
            const size_t frames = bytes / 8;
            if (armed_) {
                for (size_t i = 0; i < frames; ++i) {
                    if (std::fabs(block[2 * i]) > 1e-3f || std::fabs(block[2 * i + 1]) > 1e-3f) {
                        onsetNs_ = now - static_cast<int64_t>((frames - i) * 1'000'000'000 / kRate);
                        armed_ = false;
                        break;
                    }
                }
            }
            carried = bytes % 8;
            std::memmove(block.data(), reinterpret_cast<char*>(block.data()) + frames * 8, carried);
        }
    }

    FILE* pipe_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> armed_{false};
    std::atomic<int64_t> onsetNs_{0};
};

// The median time from a frame's mix to its arrival in the sink over 5
// probes on the stream playing `sine`, in ms; -1 when no probe came through.
double MixToSinkMs(TimedSine* sine) {
    OnsetRecorder recorder;
    if (!recorder.Running()) return -1.0;
    std::vector<double> probes;
    for (int i = 0; i < 5; ++i) {
        sine->Silence();
        std::this_thread::sleep_for(std::chrono::milliseconds(700));  // past every queue
        recorder.Arm();
        sine->StartAtNextFill();
        for (int waited = 0; waited < 2000 && recorder.OnsetNs() == 0; waited += 5) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (recorder.OnsetNs() != 0 && sine->StartedNs() != 0) {
            probes.push_back(static_cast<double>(recorder.OnsetNs() - sine->StartedNs()) / 1e6);
        }
    }
    if (probes.empty()) return -1.0;
    std::sort(probes.begin(), probes.end());
    return probes[probes.size() / 2];
}

// The growths that take a stream from 3 buffers to `buffers` (3, 6, 12, 20).
int GrowthsTo(int32_t buffers) {
    int growths = 0;
    for (int32_t b = 3; b < buffers; b = std::min(2 * b, RtAudioOutput::kMaxBuffers)) ++growths;
    return growths;
}

// One run's figures; `measured` once its recording was checked.
struct Result {
    bool measured = false;
    int gaps = 0;       // in the whole recording
    int gapsLater = 0;  // after its first kSettleSeconds
    double latencyMs = -1.0;
    int growths = 0;
    double mixToSinkMs = -1.0;  // idle run only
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
    PlayingSine playing;
    TimedSine* const sine = playing.sine;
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
        result.growths = GrowthsTo(driver.StreamBuffers());
        state.counters["growths"] = result.growths;
        state.counters["longest_refill_interval_ms"] = sine->TakeLongestIntervalMs();
        if (busyThreads == 0) {
            result.mixToSinkMs = MixToSinkMs(sine);
            state.counters["mix_to_sink_ms"] = result.mixToSinkMs;
        }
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
}

// Argument: the buffers the stream starts with (a stream of 20 never grows).
void BM_MixToSink(benchmark::State& state) {
    if (!soundserver::ServerAnswers()) {
        state.SkipWithError(soundserver::NoServerHelp());
        return;
    }
    PlayingSine playing;
    for (auto _ : state) {
        RtAudioDriver driver;
        driver.SetStartBuffers(static_cast<int32_t>(state.range(0)));
        if (driver.Startup() != 1) {
            state.SkipWithError("the output did not start");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        state.counters["mix_to_sink_ms"] = MixToSinkMs(playing.sine);
        state.counters["server_latency_ms"] = ServerLatencyMs();
        state.counters["buffers"] = driver.StreamBuffers();
        driver.Shutdown();
    }
}

}  // namespace

BENCHMARK(BM_MixToSink)->ArgName("buffers")->Arg(3)->Arg(6)->Arg(12)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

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
        std::printf(
            "output latency ms: idle=%.1f loaded=%.1f gaps_idle=%d gaps_loaded_after_5s=%d growths_idle=%d "
            "mix_to_sink_ms=%.1f\n",
            idle.latencyMs, loaded.latencyMs, idle.gaps, loaded.gapsLater, idle.growths, idle.mixToSinkMs);
        return 0;
    }
    std::printf("output latency ms: not measured (no sound server or no recording)\n");
    return 1;
}
