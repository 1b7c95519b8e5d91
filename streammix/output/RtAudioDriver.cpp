#include "RtAudioDriver.h"

#include <cassert>
#include <cctype>
#include <cstdio>
#include <string_view>

#include "ChannelList.h"
#include "MutexHandle.h"
#include "StreamMixLog.h"

namespace {

constexpr unsigned int kStreamRate = 44100;  // Hz
constexpr unsigned int kStreamChannels = 2;
constexpr uint32_t kBufferFrames = 1024;
// Buffers of kBufferFrames asked of RtAudio: the stream's buffering, about
// 20 x 23.2 ms = 464 ms. PulseAudio takes it as the stream's largest queue
// and keeps about half of it (plus 20 ms) queued on the server ahead of the
// device, some 230 to 250 ms: a busy machine stops the output's threads, or
// the whole of a shared virtual machine, for 200 ms at times, and the queue
// plays on meanwhile. Three buffers (52 ms queued) ran dry several times a
// minute under such load.
constexpr int kNumberOfBuffers = 20;
constexpr int kStreamPriority = 1;
// Buffers in a row whose write failed before the device counts as lost. One
// failed write can be a recovered underrun; a device that is gone fails every
// write at once, and RtAudio then calls back again without waiting.
constexpr int32_t kLostAfterFailedBuffers = 3;

// RtAudio 5.2 calls its error callback without user data, on one of two
// threads: the stream's audio thread, from inside its callback loop (a failed
// write), or the thread that is inside an RtAudio call the driver made. These
// name the driver on each.
thread_local RtAudioDriver* tCallingDriver = nullptr;  // set during a driver operation
thread_local RtAudioDriver* tStreamDriver = nullptr;   // set by AudioStreamCallback

// Names this thread's driver for the errors RtAudio raises during one operation.
class CallScope {
public:
    explicit CallScope(RtAudioDriver* driver) : saved_(tCallingDriver) { tCallingDriver = driver; }
    ~CallScope() { tCallingDriver = saved_; }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    RtAudioDriver* saved_;
};

// One line on standard error: "StreamMix: ", `what`, then `detail` without the
// blank lines RtAudio puts around some texts. Allocates nothing, so the audio
// thread may report.
void ReportError(const char* what, std::string_view detail) {
    while (!detail.empty() && std::isspace(static_cast<unsigned char>(detail.front()))) detail.remove_prefix(1);
    while (!detail.empty() && std::isspace(static_cast<unsigned char>(detail.back()))) detail.remove_suffix(1);
    std::fprintf(stderr, "StreamMix: %s%.*s\n", what, static_cast<int>(detail.size()), detail.data());
}

// Closing the stream waits for the audio thread, which takes MixerMutex and
// the channels' mutexes: a caller holding one would wait forever.
void AssertNoEngineLockHeld() {
    assert(LocksHeldByThisThread() == 0 && "the audio output is closed while this thread holds an engine lock");
}

}  // namespace

RtAudioDriver::RtAudioDriver() {
    StreamMixLog("RtAudioDriver::RtAudioDriver");
    FindOutputDevice();
}

RtAudioDriver::~RtAudioDriver() {
    AssertNoEngineLockHeld();
    StreamMixLog("~RtAudioStream");
    if (shutDown == 0) Shutdown();
    // A test may have called the callback on this thread with this driver.
    if (tStreamDriver == this) tStreamDriver = nullptr;
}

void RtAudioDriver::FindOutputDevice() {
    outputParameters = RtAudio::StreamParameters{};
    bufferFrames = 0;
    reprobe = true;
    unsigned int devices = 0;
    try {
        audio.reset();
        audio.emplace(RtAudio::UNSPECIFIED);
        devices = audio->getDeviceCount();
        if (devices > 0) outputParameters.deviceId = audio->getDefaultOutputDevice();
    } catch (const RtAudioError& error) {
        ReportError("cannot use any audio interface: ", error.what());
        audio.reset();
        devices = 0;
    }
    if (devices == 0) {
        StreamMixLog("No audio output device found!");
        return;
    }
    StreamMixLog("Audio drivers found=", static_cast<int32_t>(devices));
    outputParameters.nChannels = kStreamChannels;
    outputParameters.firstChannel = 0;
    bufferFrames = kBufferFrames;
    reprobe = false;
}

void RtAudioDriver::CloseStream() {
    if (!audio || !audio->isStreamOpen()) return;
    try {
        audio->closeStream();
    } catch (const RtAudioError& error) {
        ReportError("cannot close the audio output: ", error.what());
    }
}

int32_t RtAudioDriver::Startup() {
    if (started == 1 && !lost) return 1;
    CallScope scope(this);
    StreamMixLog("RtAudioDriver::Startup");

    // A stream whose device was lost is stopped but still open.
    if (lost) reprobe = true;
    CloseStream();
    started = 0;
    if (reprobe) FindOutputDevice();
    if (!audio || outputParameters.nChannels == 0) {
        ReportError("cannot open the audio output: ", "no audio output device found");
        return 0;
    }

    options.flags = RTAUDIO_SCHEDULE_REALTIME;
    options.numberOfBuffers = kNumberOfBuffers;
    options.priority = kStreamPriority;
    bufferFrames = kBufferFrames;
    lost = false;
    bufferFailed = false;
    failedBuffers = 0;
    callError.clear();
    try {
        audio->openStream(&outputParameters, nullptr, RTAUDIO_FLOAT32, kStreamRate, &bufferFrames,
                          &AudioStreamCallback, this, &options, &RtAudioDriver::OnRtAudioError);
        audio->startStream();
    } catch (const RtAudioError& error) {
        ReportError("cannot open the audio output: ", error.what());
        CloseStream();
        reprobe = true;
        return 0;
    }
    // Once the stream is open RtAudio reports through the error callback
    // instead of throwing: a start that failed shows as a stream not running.
    if (!audio->isStreamRunning()) {
        ReportError("cannot start the audio output: ", callError.empty() ? "the stream did not start" : callError);
        CloseStream();
        reprobe = true;
        return 0;
    }
    started = 1;
    shutDown = 0;
    return 1;
}

int32_t RtAudioDriver::Shutdown() {
    AssertNoEngineLockHeld();
    CallScope scope(this);
    StreamMixLog("RtAudioDriver::Shutdown");
    shutDown = 1;
    CloseStream();
    started = 0;
    return 1;
}

void RtAudioDriver::NoOp() {}

void RtAudioDriver::OnRtAudioError(RtAudioError::Type type, const std::string& text) {
    if (RtAudioDriver* driver = tCallingDriver) {
        // Raised inside an operation of the driver; that operation decides.
        driver->callError = text;
    } else if (RtAudioDriver* driver = tStreamDriver) {
        driver->OnStreamError(type, text);
    } else {
        ReportError("audio output error: ", text);
    }
}

void RtAudioDriver::OnStreamError(RtAudioError::Type type, const std::string& text) {
    if (lost) return;  // reported already; aborting the stream may raise more
    const bool warning = type == RtAudioError::WARNING || type == RtAudioError::DEBUG_WARNING;
    if (warning && failedBuffers + 1 < kLostAfterFailedBuffers) {
        bufferFailed = true;
        return;
    }
    // On errors worse than a warning RtAudio has stopped the stream itself.
    lost = true;
    ReportError("audio output lost, stream stopped: ", text);
}

RtAudioDriver* StreamMix_CreateRtAudioDriver() { return new RtAudioDriver(); }

void StreamMix_DeleteRtAudioDriver(IStreamMixAudioDriver* driver) { delete driver; }

int AudioStreamCallback(void* outputBuffer, void* /*inputBuffer*/, unsigned int nFrames, double /*streamTime*/,
                        RtAudioStreamStatus /*status*/, void* userData) {
    if (auto* driver = static_cast<RtAudioDriver*>(userData)) {
        tStreamDriver = driver;
        // Aborting makes RtAudio stop the stream from this thread, which then
        // waits until the stream is closed or started again: no busy loop.
        if (driver->lost) return 2;
        if (driver->bufferFailed) {
            driver->failedBuffers += 1;
            driver->bufferFailed = false;
        } else {
            driver->failedBuffers = 0;
        }
    }
    MixAllChannels(static_cast<float*>(outputBuffer), nFrames);
    return 0;
}
