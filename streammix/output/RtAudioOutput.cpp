#include "RtAudioOutput.h"

#include <time.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "ChannelList.h"
#include "RtAudioDriver.h"
#include "StreamMixLog.h"

namespace {

constexpr unsigned int kStreamRate = 44100;  // Hz
constexpr unsigned int kStreamChannels = 2;
// Buffers in a row whose write failed before the device counts as lost. One
// failed write can be a recovered underrun; a device that is gone fails every
// write at once, and RtAudio then calls back again without waiting.
constexpr int32_t kLostAfterFailedBuffers = 3;
// How far a stall must go past the most the server holds for the stream
// before it counts as a gap, on a backend without underflow reports. The
// model's queue is the most the server can hold right after a write: the
// whole requested buffer (see QueueNs), or what the stream's first fill
// measured where that is less (see OutputGapDetector); a shorter stall
// cannot have emptied it. What the model does not see is the server taking
// its share late: a sound server's timer or a virtual sink's clock waking a
// few milliseconds behind on a busy machine leaves that much more queued. A
// real device that far behind plays a gap of its own, which the next stall
// tells. 10 ms covers such wake-ups (half a sink period at 3 buffers); what
// it costs is that a gap under 10 ms right after a stall goes untold, and a
// machine that keeps stalling that long soon stalls a little longer.
constexpr int64_t kGapMarginNs = 10'000'000;

// Held around every RtAudio call that touches the state RtAudio keeps for
// the whole process: creating and destroying an instance, probing devices,
// opening a stream.
std::mutex& RtAudioProcessLock() {
    static std::mutex lock;
    return lock;
}

// RtAudio 5.2 calls its error callback without user data, on one of two
// threads: the stream's audio thread, from inside its callback loop (a failed
// write), or the thread that is inside an RtAudio call made on the output (the
// main thread or the growth thread). These name the output on each.
thread_local RtAudioOutput* tCallingOutput = nullptr;  // set during a call on the output
thread_local RtAudioOutput* tStreamOutput = nullptr;   // set by Callback

int64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Backends whose callbacks get RTAUDIO_OUTPUT_UNDERFLOW after a gap. RtAudio
// 5.2's PulseAudio back end writes through the blocking simple API, which
// reports none.
bool ReportsUnderflow(RtAudio::Api api) { return api != RtAudio::LINUX_PULSE && api != RtAudio::RTAUDIO_DUMMY; }

// Backends whose queue follows StreamOptions::numberOfBuffers; elsewhere
// reopening with more buffers changes nothing, and the stream never grows.
bool BuffersTakeEffect(RtAudio::Api api) {
    return api == RtAudio::LINUX_PULSE || api == RtAudio::LINUX_ALSA || api == RtAudio::LINUX_OSS ||
           api == RtAudio::WINDOWS_DS;
}

// `buffers` buffers of `frames` frames, in ns.
int64_t BuffersNs(int32_t buffers, uint32_t frames) {
    return static_cast<int64_t>(buffers) * frames * 1'000'000'000 / kStreamRate;
}

// The most the sound server can hold for a stream of `buffers` buffers of
// `frames`, in ns, on a backend that reports no underflow; 0 where it is not
// known (no gap is then found). RtAudio asks PulseAudio for a largest queue
// of the whole buffer and leaves the target to the server, which splits it
// between the stream's queue and the sink's latency: 69.66 ms for 3 buffers
// of 1,024 frames is 52.2 ms queued plus 17.4 ms in the null sink; 139.3 ms
// for 6 is 89.7 plus 49.7. Only the queue covers a stall (the sink takes its
// share ahead of time), and how the server splits is not told to the
// client: the whole buffer is the bound, which the stream's first fill
// lowers (see OutputGapDetector).
int64_t QueueNs(RtAudio::Api api, int32_t buffers, uint32_t frames) {
    return api == RtAudio::LINUX_PULSE ? BuffersNs(buffers, frames) : 0;
}

// Names this thread's output for the errors RtAudio raises during one call.
class CallScope {
public:
    explicit CallScope(RtAudioOutput* output) : saved_(tCallingOutput) { tCallingOutput = output; }
    ~CallScope() { tCallingOutput = saved_; }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    RtAudioOutput* saved_;
};

}  // namespace

RtAudioOutput::RtAudioOutput() {
    sem_init(&wake_, 0, 0);
    std::lock_guard<std::mutex> process(RtAudioProcessLock());
    try {
        audio_.emplace(RtAudio::UNSPECIFIED);
        api_ = audio_->getCurrentApi();
        deviceCount_ = audio_->getDeviceCount();
        if (deviceCount_ > 0) outputParameters_.deviceId = audio_->getDefaultOutputDevice();
    } catch (const RtAudioError& error) {
        ReportError("cannot use any audio interface: ", error.what());
        audio_.reset();
        deviceCount_ = 0;
    }
    if (deviceCount_ == 0) return;
    outputParameters_.nChannels = kStreamChannels;
    outputParameters_.firstChannel = 0;
}

RtAudioOutput::~RtAudioOutput() {
    // Release has joined the growth thread, which holds a reference while it
    // runs; an output never released can only go on that thread itself.
    if (growth_.joinable()) growth_.detach();
    {
        CallScope scope(this);
        CloseStream();
        std::lock_guard<std::mutex> process(RtAudioProcessLock());
        audio_.reset();
    }
    sem_destroy(&wake_);
    // A test may have called the callback on this thread with this output.
    if (tStreamOutput == this) tStreamOutput = nullptr;
}

void RtAudioOutput::ReportError(const char* what, std::string_view detail) {
    while (!detail.empty() && std::isspace(static_cast<unsigned char>(detail.front()))) detail.remove_prefix(1);
    while (!detail.empty() && std::isspace(static_cast<unsigned char>(detail.back()))) detail.remove_suffix(1);
    std::fprintf(stderr, "StreamMix: %s%.*s\n", what, static_cast<int>(detail.size()), detail.data());
}

int32_t RtAudioOutput::Start(int32_t buffers, const RtAudio::StreamOptions& options, uint32_t* bufferFrames) {
    CallScope scope(this);
    if (!audio_ || outputParameters_.nChannels == 0) {
        ReportError("cannot open the audio output: ", "no audio output device found");
        return 0;
    }
    if (!growth_.joinable()) {
        try {
            growth_ = std::thread(&RtAudioOutput::GrowthLoop, shared_from_this());
            growthThread_ = true;
        } catch (const std::system_error&) {
            StreamMixLog("No thread to grow the output's buffers: they start at the most");
        }
    }
    // Where the stream cannot grow it starts with the buffering it would grow to.
    buffers = growthThread_ ? std::clamp(buffers, 1, kMaxBuffers) : kMaxBuffers;
    options_ = options;
    lost_ = false;
    lossReported_ = false;
    bufferFailed_ = false;
    failedBuffers_ = 0;
    carryFrames_ = 0;
    carryAt_ = 0;

    std::string error;
    if (!OpenStream(buffers, &error)) {
        ReportError("cannot open the audio output: ", error);
        return 0;
    }
    const uint32_t frames = bufferFrames_;  // a growth may write it once the stream runs
    if (const char* failure = StartStream(buffers, 0, &error)) {
        ReportError(failure, error);
        return 0;
    }
    *bufferFrames = frames;
    return 1;
}

bool RtAudioOutput::Stop() {
    {
        std::lock_guard<std::mutex> lock(control_);
        int32_t phase = kPlaying;
        if (!phase_.compare_exchange_strong(phase, kClosing) && phase == kGrowthRequested) {
            stopRequested_ = true;
            return false;
        }
    }
    // Playing (now closing) or closed: the growth thread is idle and stays so.
    CallScope scope(this);
    CloseStream();
    phase_ = kClosed;
    ReportPending();
    return true;
}

void RtAudioOutput::Release(std::shared_ptr<RtAudioOutput> output) {
    if (!output) return;
    {
        std::lock_guard<std::mutex> lock(output->control_);
        output->quit_ = true;
    }
    if (!output->growth_.joinable()) return;
    sem_post(&output->wake_);
    output->growth_.join();  // at once when idle, else after the step under way
}

bool RtAudioOutput::OpenStream(int32_t buffers, std::string* error) {
    RtAudio::StreamOptions options = options_;
    options.numberOfBuffers = static_cast<unsigned int>(buffers);
    unsigned int frames = kBufferFrames;
    callError_.clear();
    try {
        std::lock_guard<std::mutex> process(RtAudioProcessLock());
        audio_->openStream(&outputParameters_, nullptr, RTAUDIO_FLOAT32, kStreamRate, &frames, &AudioStreamCallback,
                           this, &options, &RtAudioOutput::OnRtAudioError);
    } catch (const RtAudioError& e) {
        *error = e.what();
        CloseStream();
        return false;
    }
    bufferFrames_ = frames;
    PrepareStream(buffers);
    return true;
}

const char* RtAudioOutput::StartStream(int32_t buffers, int32_t buffersIfNot, std::string* error) {
    // Once the stream runs a growth may begin at once: whoever sees it (or
    // sees one over) sees the buffers this stream plays with.
    buffers_ = buffers;
    phase_ = kPlaying;
    const char* failure = nullptr;
    try {
        audio_->startStream();
    } catch (const RtAudioError& e) {
        *error = e.what();
        failure = "cannot open the audio output: ";
    }
    // Once the stream is open RtAudio reports through the error callback
    // instead of throwing: a start that failed shows as a stream not running.
    if (failure == nullptr && !audio_->isStreamRunning()) {
        *error = callError_.empty() ? "the stream did not start" : callError_;
        failure = "cannot start the audio output: ";
    }
    if (failure != nullptr) {
        phase_ = kClosed;
        buffers_ = buffersIfNot;
        CloseStream();
    }
    return failure;
}

void RtAudioOutput::CloseStream() {
    if (!audio_ || !audio_->isStreamOpen()) return;
    try {
        audio_->closeStream();
    } catch (const RtAudioError& error) {
        ReportError("cannot close the audio output: ", error.what());
    }
}

void RtAudioOutput::PrepareStream(int32_t buffers) {
    reportsUnderflow_ = ReportsUnderflow(api_);
    queueNs_ = reportsUnderflow_ ? 0 : QueueNs(api_, buffers, bufferFrames_);
    coveredNs_ = BuffersNs(kMaxBuffers, bufferFrames_) + kGapMarginNs;
    lastStartNs_ = 0;
    mayGrow_ = buffers < kMaxBuffers && BuffersTakeEffect(api_) && growthThread_;
    // Room for a block of silence and a block kept back; what is kept stays.
    const size_t floats = 2 * 2 * static_cast<size_t>(bufferFrames_);
    if (carry_.size() < floats) carry_.resize(floats, 0.0f);
    // RtAudio made the stream's thread before this: hand it all of the above.
    streamPrepared_.storeRelease(true);
}

void RtAudioOutput::GrowthLoop(std::shared_ptr<RtAudioOutput> self) {
    RtAudioOutput& output = *self;
    for (;;) {
        while (sem_wait(&output.wake_) != 0 && errno == EINTR) {
        }
        output.ReportPending();
        {
            std::lock_guard<std::mutex> lock(output.control_);
            if (output.phase_ != kGrowthRequested) {
                if (output.quit_) break;
                continue;
            }
        }
        output.Grow();
    }
}

void RtAudioOutput::Grow() {
    CallScope scope(this);
    const int32_t from = buffers_;
    const int32_t to = std::min(2 * from, kMaxBuffers);
    // The callback stopped the stream: closing waits until RtAudio has
    // played out what was queued, so nothing mixed is dropped.
    CloseStream();
    {
        std::lock_guard<std::mutex> lock(control_);
        if (stopRequested_ || lost_) {
            phase_ = kClosed;
            return;
        }
    }
    std::string error;
    bool running = OpenStream(to, &error);
    long latencyFrames = 0;
    int64_t queueMs = 0;
    {
        // A Stop waits here for no longer than the start takes.
        std::lock_guard<std::mutex> lock(control_);
        if (stopRequested_ || lost_) {
            // Stopped meanwhile: what failed or opened is no longer wanted.
            CloseStream();
            phase_ = kClosed;
            return;
        }
        if (running) running = StartStream(to, from, &error) == nullptr;
        if (!running) {
            phase_ = kClosed;
            MarkLost(error);  // before a Stop can return
            return;
        }
        queueMs = QueueNs(api_, to, bufferFrames_) / 1'000'000;
        try {
            latencyFrames = audio_->getStreamLatency();
        } catch (const RtAudioError&) {
        }
    }
    // RtAudio's PulseAudio back end reports no latency (0): the most the
    // server holds for the stream is told then.
    char line[160];
    int used = std::snprintf(line, sizeof line, "Output buffers grown from %d to %d after a gap; latency=%ld frames",
                             static_cast<int>(from), static_cast<int>(to), latencyFrames);
    if (queueMs > 0 && used > 0 && static_cast<size_t>(used) < sizeof line) {
        std::snprintf(line + used, sizeof line - static_cast<size_t>(used), ", up to %lld ms queued",
                      static_cast<long long>(queueMs));
    }
    StreamMixLog(line);
}

void RtAudioOutput::MarkLost(std::string_view reason) {
    lost_ = true;
    if (!lossReported_.exchange(true)) ReportError("audio output lost, stream stopped: ", reason);
}

void RtAudioOutput::ReportPending() {
    // Under control_: a Start follows a Stop, which takes it too, so no new
    // stream's audio thread writes the reason while a report reads it.
    std::lock_guard<std::mutex> lock(control_);
    if (lossPending_.exchange(false, std::memory_order_acquire) && !lossReported_.exchange(true)) {
        ReportError("audio output lost, stream stopped: ", std::string_view(lossReason_, lossReasonBytes_));
    }
    if (const int32_t stallMs = longStallMs_.exchange(0)) {
        char line[160];
        std::snprintf(line, sizeof line, "Output stalled for %d ms, longer than %d buffers cover; buffers stay at %d",
                      static_cast<int>(stallMs), static_cast<int>(kMaxBuffers), static_cast<int>(buffers_));
        StreamMixLog(line);
    }
}

uint32_t RtAudioOutput::TakeCarry(float* out, uint32_t frames) {
    const uint32_t n = std::min(frames, carryFrames_ - carryAt_);
    std::memcpy(out, carry_.data() + 2 * static_cast<size_t>(carryAt_), n * 2 * sizeof(float));
    carryAt_ += n;
    if (carryAt_ == carryFrames_) carryFrames_ = carryAt_ = 0;
    return n;
}

bool RtAudioOutput::RequestGrowth(float* out, uint32_t frames) {
    const size_t silence = bufferFrames_;
    if (carryFrames_ != 0 || 2 * (silence + frames) > carry_.size()) return false;
    int32_t phase = kPlaying;
    if (!phase_.compare_exchange_strong(phase, kGrowthRequested)) return false;  // closing
    std::memset(carry_.data(), 0, silence * 2 * sizeof(float));
    std::memcpy(carry_.data() + 2 * silence, out, frames * 2 * sizeof(float));
    std::memset(out, 0, frames * 2 * sizeof(float));
    carryFrames_ = static_cast<uint32_t>(silence) + frames;
    carryAt_ = 0;
    sem_post(&wake_);  // never blocks
    return true;
}

bool RtAudioOutput::OnGap(int64_t stallNs, float* out, uint32_t frames) {
    if (stallNs > coveredNs_) {
        // No buffering covers it: growing would only add latency.
        longStallMs_.store(static_cast<int32_t>(std::min<int64_t>(stallNs / 1'000'000, INT32_MAX)));
        sem_post(&wake_);  // never blocks
        return false;
    }
    return mayGrow_ && RequestGrowth(out, frames);
}

int RtAudioOutput::Callback(float* out, uint32_t frames, RtAudioStreamStatus status) {
    tStreamOutput = this;
    if (streamPrepared_.loadAcquire()) {
        streamPrepared_ = false;
        detector_.Reset(queueNs_, kGapMarginNs, kStreamRate);
    }
    // Aborting makes RtAudio stop the stream from this thread, which then
    // waits until the stream is closed or started again: no busy loop.
    if (lost_) return 2;
    if (bufferFailed_) {
        failedBuffers_ += 1;
        bufferFailed_ = false;
    } else {
        failedBuffers_ = 0;
    }
    const int64_t startNs = NowNs();
    // The stall: how long the audio thread stayed away, what the server
    // held for the stream included.
    int64_t stallNs = 0;
    if (const int64_t dryNs = detector_.BlockStarts(startNs)) stallNs = detector_.CapacityNs() + dryNs;
    if (reportsUnderflow_ && (status & RTAUDIO_OUTPUT_UNDERFLOW) != 0 && lastStartNs_ != 0) {
        stallNs = std::max<int64_t>(startNs - lastStartNs_, 1);
    }
    lastStartNs_ = startNs;
    const uint32_t carried = carryFrames_ != 0 ? TakeCarry(out, frames) : 0;
    if (carried < frames) MixAllChannels(out + 2 * static_cast<size_t>(carried), frames - carried);
    if (const int64_t dryNs = detector_.BlockEnds(NowNs(), frames)) {
        stallNs = std::max(stallNs, detector_.CapacityNs() + dryNs);
    }
    // Stopping makes RtAudio play out the queue (here ending in silence) on
    // this thread, then wait until the growth thread closes the stream.
    if (stallNs > 0 && OnGap(stallNs, out, frames)) return 1;
    return 0;
}

void RtAudioOutput::OnRtAudioError(RtAudioError::Type type, const std::string& text) {
    if (RtAudioOutput* output = tCallingOutput) {
        // Raised inside a call on the output; that call decides.
        output->callError_ = text;
    } else if (RtAudioOutput* output = tStreamOutput) {
        output->OnStreamError(type, text);
    } else {
        ReportError("audio output error: ", text);
    }
}

void RtAudioOutput::OnStreamError(RtAudioError::Type type, const std::string& text) {
    if (lost_) return;  // handed over already; aborting the stream may raise more
    const bool warning = type == RtAudioError::WARNING || type == RtAudioError::DEBUG_WARNING;
    if (warning && failedBuffers_ + 1 < kLostAfterFailedBuffers) {
        bufferFailed_ = true;
        return;
    }
    // On errors worse than a warning RtAudio has stopped the stream itself.
    // The report is handed to the growth thread (or the next Stop): this
    // thread only copies the reason into memory the output owns.
    lossReasonBytes_ = std::min(text.size(), sizeof lossReason_);
    std::memcpy(lossReason_, text.data(), lossReasonBytes_);
    lost_ = true;
    lossPending_.store(true, std::memory_order_release);
    sem_post(&wake_);  // never blocks
}
