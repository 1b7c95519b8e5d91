/*
 * Drives an RtAudioOutput from the main thread. Startup reopens it with the buffering learned so
 * far and Shutdown stops it. The callback hands each block to the output, or mixes straight into
 * the buffer when there is none. A fresh output is made whenever a stop cannot finish, the device
 * was lost or an open failed.
 */
#include "RtAudioDriver.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "ChannelList.h"
#include "MutexHandle.h"
#include "StreamMixLog.h"

namespace {

constexpr int kStreamPriority = 1;
constexpr int32_t kFewestBuffers = 2;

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
    RtAudioOutput::Release(std::move(output));
}

void RtAudioDriver::FindOutputDevice() {
    RtAudioOutput::Release(std::move(output));
    bufferFrames = 0;
    reprobe = true;
    output = std::make_shared<RtAudioOutput>();
    const unsigned int devices = output->DeviceCount();
    if (devices == 0) {
        StreamMixLog("No audio output device found!");
        return;
    }
    StreamMixLog("Audio drivers found=", static_cast<int32_t>(devices));
    bufferFrames = RtAudioOutput::kBufferFrames;
    reprobe = false;
}

int32_t RtAudioDriver::Startup() {
    // Already running on a live device, so nothing is done; a lost device falls through to a
    // reopen.
    if (started == 1 && !output->Lost()) return 1;
    StreamMixLog("RtAudioDriver::Startup");

    // Must come before started is cleared, because KeepGrowth reads the grown buffers only while
    // started is 1.
    KeepGrowth();
    // A stream whose device was lost is stopped but still open; one that
    // stopped for a growth is closed by the growth, on its old interface.
    if (output->Lost()) reprobe = true;
    // A false Stop means the old output cannot be reused, so reprobe forces a new one below.
    if (!output->Stop()) reprobe = true;
    started = 0;
    if (reprobe) FindOutputDevice();

    options.flags = RTAUDIO_SCHEDULE_REALTIME;
    // Example: startBuffers 3 and a stream that grew to 12 open with 12. After
    // SetStartBuffers(20), grownTo is 0 and 20 is used.
    const int32_t buffers = std::max(startBuffers, grownTo);
    options.numberOfBuffers = static_cast<unsigned int>(buffers);
    options.priority = kStreamPriority;
    uint32_t frames = 0;
    if (output->Start(buffers, options, &frames) == 0) {
        reprobe = true;
        return 0;
    }
    openedWith = buffers;
    bufferFrames = frames;
    started = 1;
    shutDown = 0;
    return 1;
}

int32_t RtAudioDriver::Shutdown() {
    AssertNoEngineLockHeld();
    StreamMixLog("RtAudioDriver::Shutdown");
    shutDown = 1;
    KeepGrowth();
    if (!output->Stop()) reprobe = true;
    started = 0;
    return 1;
}

void RtAudioDriver::NoOp() {}

void RtAudioDriver::SetStartBuffers(int32_t buffers) {
    startBuffers = std::clamp(buffers, kFewestBuffers, RtAudioOutput::kMaxBuffers);
    grownTo = 0;
}

void RtAudioDriver::KeepGrowth() {
    // Counts only buffers beyond what the last Startup opened with, so a start value set through
    // SetStartBuffers is not recorded as growth.
    if (started == 1 && output->Buffers() > openedWith) grownTo = std::max(grownTo, output->Buffers());
}

int32_t RtAudioDriver::StreamBuffers() const { return started == 1 ? output->Buffers() : 0; }

RtAudioDriver* StreamMix_CreateRtAudioDriver() { return new RtAudioDriver(); }

void StreamMix_DeleteRtAudioDriver(IStreamMixAudioDriver* driver) { delete driver; }

int AudioStreamCallback(void* outputBuffer, void* /*inputBuffer*/, unsigned int nFrames, double /*streamTime*/,
                        RtAudioStreamStatus status, void* userData) {
    auto* out = static_cast<float*>(outputBuffer);
    // With an output, the block goes through its gap detection and growth handling. A null
    // userData mixes directly.
    if (auto* output = static_cast<RtAudioOutput*>(userData)) return output->Callback(out, nFrames, status);
    MixAllChannels(out, nFrames);
    return 0;
}
