#pragma once

#include <rtaudio/RtAudio.h>
#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "OutputGapDetector.h"
#include "Relaxed.h"

// One RtAudio instance on the first audio interface that has devices, the
// output stream it opens on the default output device (stereo 32-bit float
// at 44,100 Hz, whose callback runs the global mix), and the thread that
// grows the stream's buffering after a gap. The output driver (RtAudioDriver)
// makes one and lets go of it when it needs a fresh interface.
//
// Buffering: the stream starts with the buffers Start asks for. When the
// device plays a gap (RtAudio's underflow status where the backend reports
// one; otherwise the callbacks' timing against the most the sound server
// holds, see OutputGapDetector), the stream is reopened with twice as many,
// at most kMaxBuffers, and plays on; it never shrinks. A stall longer than
// kMaxBuffers could cover (the process stopped, say) is logged and grows
// nothing. The callback that finds the gap keeps its block back, hands the
// device silence and stops the stream (RtAudio plays out what is queued);
// the growth thread closes it and opens the larger one, which plays a block
// of silence (the sound server may drop a new stream's first frames), then
// the block kept back, then the mix again. So a growth lengthens the gap,
// and every frame mixed plays once (but for what a sound server drops when
// it resumes a stream whose write came too late, as after any gap: a stall
// outside the callback, inside RtAudio's write). Channels, their positions
// and the capture live in the channel list and are never touched.
//
// RtAudio keeps some of its state process-wide (its PulseAudio back end
// keeps the device list and the main loop it probes with in globals, which
// every probe and every stream opening rebuild): no two RtAudio instances
// in the process create, probe devices, open a stream or go away at once;
// each such call holds one process-wide lock (a probe or an opening takes
// milliseconds).
//
// Device loss: a buffer whose write failed sets bufferFailed; the next
// callback counts it in failedBuffers or, when none failed, clears the
// count. Enough failures in a row, an error worse than a warning, or a
// reopen that fails, set Lost(): the callback then aborts the stream, and
// the loss is reported once on standard error, by the growth thread (or by
// the next Stop), never by the audio thread.
//
// Threads: construction, Start, Stop and Release on the main thread (the
// driver's); Callback on RtAudio's audio thread; the growth on a thread of
// its own. The audio thread takes no lock and never waits: it asks for a
// growth, or hands over what is to be reported, through atomics and a
// semaphore. Stop never waits for a growth: while one is under way the
// growth thread owns the stream, and a Stop hands it the stop request
// instead of closing (see Stop). Release waits for a growth step under way,
// which is bounded (playing out the queue, then at most an opening), so no
// growth thread outlives the output.
class RtAudioOutput : public std::enable_shared_from_this<RtAudioOutput> {
public:
    static constexpr uint32_t kBufferFrames = 1024;
    static constexpr int32_t kMaxBuffers = 20;

    // Creates the RtAudio instance and finds the default output device;
    // opens nothing. An interface that cannot be used is reported on
    // standard error and leaves DeviceCount() 0.
    RtAudioOutput();
    // Main thread (or the growth thread, which may hold the last reference).
    // No stream may be open but one the growth thread left stopped.
    ~RtAudioOutput();
    RtAudioOutput(const RtAudioOutput&) = delete;
    RtAudioOutput& operator=(const RtAudioOutput&) = delete;

    // Devices on the interface; 0 when there is none or no interface.
    unsigned int DeviceCount() const { return deviceCount_; }

    // Opens and starts the stream with `buffers` buffers of kBufferFrames
    // (held to 1..kMaxBuffers), `options` otherwise (its numberOfBuffers is
    // set). 1 when it runs; 0 when it cannot be opened or started, with the
    // reason on standard error (the output should then be let go). On success
    // `*bufferFrames` is the frames per buffer RtAudio chose. Main thread,
    // holding no engine lock; at most once per output after construction or
    // a Stop that closed.
    int32_t Start(int32_t buffers, const RtAudio::StreamOptions& options, uint32_t* bufferFrames);

    // Stops the output: once it returns the mix is no longer called. True
    // when it closed the stream itself (waiting for the callback under way,
    // so the caller must hold no engine lock); false when a growth is under
    // way or asked for: the growth thread then closes the stream once its
    // step is done and opens none, and the output cannot be started again.
    // Nothing to do without a stream. Main thread.
    bool Stop();

    // Lets go of the driver's reference, once the growth thread has ended:
    // at once when it is idle, else once its step under way is done (a stop
    // handed over closes the stream and opens none). Call Stop first. Main
    // thread.
    static void Release(std::shared_ptr<RtAudioOutput> output);

    // True once the device is lost (any thread).
    bool Lost() const { return lost_; }
    // The buffers the stream plays with: the count it was opened with, until
    // a growth's larger stream starts (set as it starts, before
    // GrowthUnderWay turns false); 0 before the first Start and after a
    // Start that failed. Any thread.
    int32_t Buffers() const { return buffers_; }
    // True from the moment the audio thread asks for a growth until the
    // larger stream plays, or the growth ends without one. Any thread.
    bool GrowthUnderWay() const { return phase_.load() == kGrowthRequested; }

    // The body of AudioStreamCallback, on the audio thread: mixes `frames`
    // stereo float frames into `out` (after a reopen: silence and the block
    // kept back first) and returns what the callback returns: 0 go on, 1 stop
    // the stream for a growth, 2 abort it (the device is lost). Allocates
    // nothing, takes no lock but the mix's own.
    int Callback(float* out, uint32_t frames, RtAudioStreamStatus status);

    // One line on standard error: "StreamMix: ", `what`, then `detail` without
    // the blank lines RtAudio puts around some texts. Allocates nothing, so
    // the audio thread may report.
    static void ReportError(const char* what, std::string_view detail);

private:
    // Stream phases: the audio thread moves Playing to GrowthRequested, the
    // main thread Playing to Closing; whichever comes first decides.
    enum Phase : int32_t { kClosed, kPlaying, kGrowthRequested, kClosing };
    static constexpr size_t kReasonBytes = 256;

    // Opens a stream with `buffers` buffers and prepares it (PrepareStream);
    // false, with RtAudio's reason in `*error`, when it cannot be opened.
    // These four run on the thread that owns the stream, in a CallScope.
    bool OpenStream(int32_t buffers, std::string* error);
    // Starts the stream opened, which plays with `buffers` (Buffers() and the
    // phase Playing are set before it runs). Null when it runs; otherwise
    // what failed ("cannot open the audio output: " or "cannot start the
    // audio output: ") with the reason in `*error`, the stream closed, the
    // phase Closed and Buffers() `buffersIfNot`.
    const char* StartStream(int32_t buffers, int32_t buffersIfNot, std::string* error);
    // Closes the stream if one is open, reporting what RtAudio throws.
    void CloseStream();
    // Configures the gap detection and the carry for the stream just opened.
    void PrepareStream(int32_t buffers);
    // The growth thread's body; `self` keeps the output alive meanwhile.
    static void GrowthLoop(std::shared_ptr<RtAudioOutput> self);
    // One growth: closes the stopped stream and opens a larger one, unless a
    // stop was handed over or the device is lost. Growth thread.
    void Grow();
    // Marks the device lost and reports it, once. Not on the audio thread.
    void MarkLost(std::string_view reason);
    // Reports what the audio thread handed over: a loss, a stall no
    // buffering covers. The growth thread, and Stop once no audio thread
    // runs.
    void ReportPending();

    // Audio thread: copies what is left of the silence and the block kept
    // back into `out`; the frames written.
    uint32_t TakeCarry(float* out, uint32_t frames);
    // Audio thread: keeps `out` back, silences it and asks for a growth.
    // False (nothing done) when no growth may be asked for now.
    bool RequestGrowth(float* out, uint32_t frames);
    // Audio thread: the device played a gap after the audio thread stayed
    // away `stallNs`; asks for a growth when a larger stream would have
    // covered such a stall. True when the callback is to stop the stream.
    bool OnGap(int64_t stallNs, float* out, uint32_t frames);

    // Receives RtAudio's errors (see RtAudioOutput.cpp for how they are routed).
    static void OnRtAudioError(RtAudioError::Type type, const std::string& text);
    // An error raised on the audio thread; audio thread only.
    void OnStreamError(RtAudioError::Type type, const std::string& text);

    std::optional<RtAudio> audio_;  // empty when RtAudio could not be created
    RtAudio::Api api_ = RtAudio::UNSPECIFIED;
    unsigned int deviceCount_ = 0;
    RtAudio::StreamParameters outputParameters_{};  // nChannels 0: no device
    RtAudio::StreamOptions options_{};              // what Start asked for
    uint32_t bufferFrames_ = kBufferFrames;         // frames per buffer RtAudio chose
    std::string callError_;  // last error RtAudio reported during a call on the owning thread

    // Between the main thread and the growth thread, under control_.
    std::mutex control_;
    bool stopRequested_ = false;  // a Stop was handed to the growth thread
    bool quit_ = false;           // released: the growth thread ends when idle
    std::thread growth_;          // started by the first Start; main thread only
    sem_t wake_;                  // posted to wake the growth thread

    std::atomic<int32_t> phase_{kClosed};
    streammix::Relaxed<bool> growthThread_{false};  // the growth thread started
    streammix::Relaxed<int32_t> buffers_{0};
    streammix::Relaxed<bool> lost_{false};
    std::atomic<bool> lossReported_{false};
    // Handed over by the audio thread to be reported: the reason for a loss
    // (written before lossPending_ is set, read after it is seen), and the
    // length of a stall no buffering covers, in ms (0: none).
    char lossReason_[kReasonBytes] = {};
    size_t lossReasonBytes_ = 0;
    std::atomic<bool> lossPending_{false};
    std::atomic<int32_t> longStallMs_{0};
    streammix::Relaxed<bool> bufferFailed_{false};
    streammix::Relaxed<int32_t> failedBuffers_{0};

    // The stream's audio thread's own, set up by the thread that opens the
    // stream before it starts and handed over through streamPrepared_ (the
    // carry comes from the audio thread of the stream before, through the
    // growth thread). The carry: the silence and then the block kept back at
    // a growth, played first by the next stream.
    streammix::Relaxed<bool> streamPrepared_{false};  // set up for a new stream; Callback resets detector_
    OutputGapDetector detector_;
    int64_t queueNs_ = 0;            // the most the server can hold for the stream; 0: not known
    int64_t coveredNs_ = 0;          // the longest stall the most buffers cover
    int64_t lastStartNs_ = 0;        // when the last callback started; 0: none yet
    bool reportsUnderflow_ = false;  // the backend sets RTAUDIO_OUTPUT_UNDERFLOW
    bool mayGrow_ = false;           // a gap may make the stream grow
    std::vector<float> carry_;       // stereo frames
    uint32_t carryFrames_ = 0;       // frames of carry_ still to play
    uint32_t carryAt_ = 0;           // the first of them
};
