#pragma once

#include <rtaudio/RtAudio.h>

#include <cstdint>
#include <memory>

#include "IStreamMixAudioDriver.h"
#include "RtAudioOutput.h"

// The output driver over RtAudio: one output-only stream on the default
// output device, interleaved stereo 32-bit float at 44,100 Hz in buffers of
// 1,024 frames (real-time scheduling where the system grants it), whose
// callback mixes straight into RtAudio's buffer. The stream starts with 3
// buffers (about 45 ms queued on a sound server) and doubles them, up to 20,
// each time the device plays a gap (see RtAudioOutput); it never shrinks
// while the driver lives: a later Startup opens with the most it reached.
//
// Failures never leave the driver: an output that cannot be opened makes
// Startup return 0 and report on standard error, and the next Startup looks
// for an audio interface and a device afresh. A device lost while playing
// (the sound server gone, the device unplugged), also in the middle of a
// growth, stops the stream and is reported once on standard error; the
// driver can then be shut down, destroyed or started again.
//
// Threads: construction, Startup, Shutdown, destruction and the settings on
// the main thread, never while the caller holds MixerMutex or a channel's
// mutex (closing the stream waits for the audio thread, which takes those
// locks to mix); debug builds assert it. None of them waits for a growth
// under way. AudioStreamCallback runs on RtAudio's audio thread.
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
    // Closes the stream, or, while a growth is under way, leaves the closing
    // to the growth (the mix is no longer called either way once it returns);
    // the next Startup then takes a fresh audio interface.
    int32_t Shutdown() override;
    void NoOp() override;

    // The buffers (of 1,024 frames) the next Startup that opens a stream
    // starts it with, held to 2..20 (3 unless set); growth doubles from
    // there. Once a stream of this driver grew past it (since the last
    // call), a Startup opens with the most it grew to instead.
    // A test that must hear no gap on a busy machine asks for 20, the
    // buffering that plays through its stalls, from the start (a stream of
    // 20 never grows).
    void SetStartBuffers(int32_t buffers);
    // The buffers the running stream plays with: the count it started with,
    // or the last growth's once its stream runs; 0 while no stream started
    // by Startup runs.
    int32_t StreamBuffers() const;
    // The output the driver uses now (its RtAudio instance, stream and
    // growth thread), to watch from outside: it is let go of at destruction
    // and when a Startup needs a fresh audio interface. Main thread.
    std::weak_ptr<const RtAudioOutput> Output() const { return output; }

private:
    // Notes the buffers the output's stream grew to, for the next Startup.
    void KeepGrowth();
    // Lets go of the current output (stopped) and makes a new one: a new
    // RtAudio instance on the first audio interface that has devices and its
    // default output device; `reprobe` stays set when none exists.
    void FindOutputDevice();

    int32_t sampleRate = 44100;  // the stream's format is the one Startup passes
    int32_t channels = 2;
    int32_t bits = 16;
    std::shared_ptr<RtAudioOutput> output;  // the interface and its stream; never null
    RtAudio::StreamOptions options{};
    uint32_t bufferFrames = 0;  // frames per buffer asked of RtAudio; it may change it
    int32_t shutDown = 0;       // 1 once Shutdown has run (since the last Startup)
    int32_t started = 0;        // 1 while a stream opened by Startup is open
    bool reprobe = false;       // the next Startup looks for a device afresh
    int32_t startBuffers = 3;   // see SetStartBuffers
    int32_t openedWith = 0;     // the buffers the last Startup opened the stream with
    int32_t grownTo = 0;        // the most a stream grew to since SetStartBuffers; 0 none
};

// Creates a driver (see RtAudioDriver()). Throws only std::bad_alloc.
RtAudioDriver* StreamMix_CreateRtAudioDriver();
// Shuts down (if needed) and destroys `driver`; nothing for null.
void StreamMix_DeleteRtAudioDriver(IStreamMixAudioDriver* driver);

// The stream's RtAudioCallback, on RtAudio's audio thread: fills nFrames
// stereo float frames (2 * nFrames floats) of outputBuffer with the global
// mix (MixAllChannels), whatever buffer size was asked for, and returns 0 (go
// on). userData is the stream's RtAudioOutput or null. With an output: after
// a gap that makes the stream grow, the block is kept back for the next
// stream, outputBuffer holds silence and the result is 1 (stop); once the
// device is lost it mixes nothing and returns 2 (abort the stream); a stream
// opened by a growth first plays silence and the block kept back (see
// RtAudioOutput::Callback). Allocates nothing.
int AudioStreamCallback(void* outputBuffer, void* inputBuffer, unsigned int nFrames, double streamTime,
                        RtAudioStreamStatus status, void* userData);
