#pragma once

#include <rtaudio/RtAudio.h>

#include <cstdint>
#include <optional>
#include <string>

#include "IStreamMixAudioDriver.h"
#include "Relaxed.h"

// The output driver over RtAudio: one output-only stream on the default
// output device, interleaved stereo 32-bit float at 44,100 Hz in buffers of
// 1,024 frames (20 buffers of queue, so that the output plays through the
// stalls of a busy machine; real-time scheduling where the system grants
// it), whose callback mixes straight into RtAudio's buffer.
//
// Failures never leave the driver: an output that cannot be opened makes
// Startup return 0 and report on standard error, and the next Startup looks
// for an audio interface and a device afresh. A device lost while playing
// (the sound server gone, the device unplugged) stops the stream from the
// audio thread and is reported once on standard error; the driver can then
// be shut down, destroyed or started again.
//
// Threads: construction, Startup, Shutdown and destruction on the main thread,
// never while the caller holds MixerMutex or a channel's mutex (closing the
// stream waits for the audio thread, which takes those locks to mix); debug
// builds assert it. AudioStreamCallback runs on RtAudio's audio thread.
class RtAudioDriver : public IStreamMixAudioDriver {
public:
    // Finds the default output device; opens nothing.
    RtAudioDriver();
    // Shuts the driver down first unless Shutdown has run since the last
    // successful Startup.
    ~RtAudioDriver() override;
    RtAudioDriver(const RtAudioDriver&) = delete;
    RtAudioDriver& operator=(const RtAudioDriver&) = delete;

    int32_t Startup() override;
    int32_t Shutdown() override;
    void NoOp() override;

private:
    friend int AudioStreamCallback(void*, void*, unsigned int, double, RtAudioStreamStatus, void*);

    // (Re)creates `audio` for the first audio interface that has devices and
    // takes its default output device; `reprobe` stays set when none exists.
    void FindOutputDevice();
    // Closes the stream if one is open, reporting what RtAudio throws.
    void CloseStream();
    // Receives RtAudio's errors (see RtAudioDriver.cpp for how they are routed).
    static void OnRtAudioError(RtAudioError::Type type, const std::string& text);
    // An error raised on the audio thread; audio thread only.
    void OnStreamError(RtAudioError::Type type, const std::string& text);

    int32_t sampleRate = 44100;  // the stream's format is the one Startup passes
    int32_t channels = 2;
    int32_t bits = 16;
    std::optional<RtAudio> audio;  // empty only when RtAudio could not be created
    RtAudio::StreamParameters outputParameters{};  // nChannels 0: no device
    RtAudio::StreamOptions options{};
    uint32_t bufferFrames = 0;  // frames per buffer asked of RtAudio; it may change it
    int32_t shutDown = 0;       // 1 once Shutdown has run (since the last Startup)
    int32_t started = 0;        // 1 while a stream opened by Startup is open
    bool reprobe = false;       // the next Startup looks for a device afresh
    std::string callError;      // last error RtAudio reported during a driver call

    // Device loss, written on the audio thread. A buffer whose write failed
    // sets bufferFailed; the next callback counts it in failedBuffers or, when
    // none failed, clears the count. Enough failures in a row, or any error
    // worse than a warning, set lost: the next callback aborts the stream.
    streammix::Relaxed<bool> lost{false};
    streammix::Relaxed<bool> bufferFailed{false};
    streammix::Relaxed<int32_t> failedBuffers{0};
};

// Creates a driver (see RtAudioDriver()). Throws only std::bad_alloc.
RtAudioDriver* StreamMix_CreateRtAudioDriver();
// Shuts down (if needed) and destroys `driver`; nothing for null.
void StreamMix_DeleteRtAudioDriver(IStreamMixAudioDriver* driver);

// The stream's RtAudioCallback, on RtAudio's audio thread: mixes nFrames
// stereo float frames (2 * nFrames floats) into outputBuffer with
// MixAllChannels, whatever buffer size was asked for, and returns 0 (go on).
// userData is the RtAudioDriver or null; once the driver's device is lost it
// mixes nothing and returns 2 (abort the stream). Allocates nothing.
int AudioStreamCallback(void* outputBuffer, void* inputBuffer, unsigned int nFrames, double streamTime,
                        RtAudioStreamStatus status, void* userData);
