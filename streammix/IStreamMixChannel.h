#pragma once

#include <atomic>
#include <cstdint>

#include "MutexHandle.h"
#include "Relaxed.h"

class ChannelMixer;
class IStreamMixMusic;

// One voice: a counted reference to a music, its own mutex and resampling
// mixer, a copy of the music's format, length, position and loop settings,
// and the voice's playing flag, volume, pan and rate.
//
// Ownership: whoever cues or allocates a channel owns it until it hands it to
// the channel list with StreamMix_FreeChannelWhenStopped; the global mix then
// destroys it (and so releases its music) once it is not playing.
//
// Threads: the main thread calls every operation except Mix, which the audio
// thread calls from MixAllChannels with MixerMutex held. `mutex` is held by
// Mix around the whole refill cycle, by Seek and by the rate adjuster; Mix
// only takes it when it is free (see Mix). The
// fields the main thread writes while the audio thread reads them (playing,
// volume, rate, the loop fields, position) are Relaxed values; autoFree
// hands the channel over, so it is set with release and read with acquire.
//
// Settings that are not finite numbers (NaN, infinities) are ignored: the
// previous value stays.
class IStreamMixChannel {
public:
    IStreamMixChannel();
    // Closes the mutex, frees the mixer, releases the music.
    virtual ~IStreamMixChannel();
    IStreamMixChannel(const IStreamMixChannel&) = delete;
    IStreamMixChannel& operator=(const IStreamMixChannel&) = delete;

    // Halts at the current position (playing 0, music status 0).
    virtual void Stop();
    // 1 pauses; any other value plays.
    virtual void SetPaused(int32_t paused);
    // Below 0 becomes 0; no upper bound.
    virtual void SetVolume(float volume);
    // Clamped to [-1, 1]; see ChannelMixer::SetPan.
    virtual void SetPan(float pan);
    virtual void SetDepth(float depth);  // does nothing
    // 1 normal speed, 0 held, negative backwards. Also the music's playRate.
    virtual void SetRate(float rate);
    virtual int32_t Playing();
    // Units 0 bytes, 1 frames, 2 ms from the channel's own copies (0 for
    // units 1 and 2 while the format is unknown); other units from the
    // music, or the unit code itself without one.
    virtual int32_t GetPosition(int32_t unit);
    virtual int32_t GetLength(int32_t unit);
    // With a music: the music's Seek under `mutex`, then position follows the
    // music. Returns the music's result; 0 without a music. When the channel
    // sat the last block out because a seek held `mutex` (see Mix), the seek
    // first waits until the mix has had the channel's turn, for at most about
    // two blocks (50 ms; it goes ahead without it when no mix comes, as with
    // the output stopped), so seeks back to back never silence a channel for
    // good. Main thread, holding no engine lock.
    virtual int32_t Seek(int32_t position, int32_t unit);
    virtual int32_t GetLoopMode();
    virtual void SetLoopMode(int32_t loop);  // stored as 0 or 1
    // In frames; stored in bytes (saturated to the 32-bit range).
    virtual void SetLoopPoints(int32_t start, int32_t length);
    // The mixer's meters while there is a music and the channel plays, else 0 and 0.
    virtual void GetPeaks(double& left, double& right);
    virtual int32_t IsSeekable();  // the music's, 0 without one
    // Adds this voice into `frames` stereo float frames at `out`. Audio
    // thread, MixerMutex held. A playing channel stops after the block in
    // which its music, with status 0, had nothing more to deliver (so the
    // frames buffered before the end are still heard); once the music has
    // reported its end it is not filled again before the channel stops,
    // unless a Stop, pause, resume, seek or new cue comes first. While
    // another thread holds `mutex` (a seek in progress) the channel adds
    // nothing to the block and is left as it is: the mix never waits for it,
    // and the next Seek lets the channel play a block before it moves it.
    // Always returns 0.
    virtual int32_t Mix(float* out, uint32_t frames);
    // Body of a channel's own thread in classes that run one; here nothing, 0.
    virtual int32_t ThreadProc();

    int32_t BytesPerFrame() const { return (bits / 8) * channels; }

    IStreamMixMusic* music = nullptr;  // counted reference; changed under MixerMutex
    MutexHandle* mutex = nullptr;      // owned cell
    ChannelMixer* mixer = nullptr;     // owned
    streammix::Relaxed<int32_t> sampleRate{0};  // copies of the music's format (Cue)
    streammix::Relaxed<int32_t> channels{0};
    streammix::Relaxed<int32_t> bits{0};
    streammix::Relaxed<int32_t> length{0};      // bytes
    streammix::Relaxed<int32_t> position{0};    // bytes; written back by every mix
    streammix::Relaxed<int32_t> loopMode{0};    // 0 or 1
    streammix::Relaxed<int32_t> loopStart{0};   // bytes
    streammix::Relaxed<int32_t> loopLength{0};  // bytes
    streammix::Relaxed<int32_t> playing{0};     // 1 plays; 0 stopped, paused or ended
    std::atomic<int32_t> autoFree{0};           // 1: the global mix frees it once not playing
    streammix::Relaxed<float> volume{1.0f};     // never negative
    streammix::Relaxed<float> rate{1.0f};

private:
    // Counts a Stop, SetPaused or Seek; a Stop or SetPaused counts before it
    // stores the music's status. Main thread.
    void CountControl();

    // Stop, SetPaused and Seek calls so far; written by the main thread only.
    streammix::Relaxed<uint32_t> controlCount_{0};
    // Set by Mix when a refill leaves the music with status 0 (and no Stop
    // or pause landed during that refill, which stores 0 as well): the channel
    // then only drains what the mixer holds, without asking the music again,
    // and stops at the first empty refill. Cleared when the channel is found
    // paused or controlCount_ has moved since. Audio thread only.
    bool musicEnded_ = false;
    uint32_t endedAtControl_ = 0;  // controlCount_ when musicEnded_ was set
    // Set by Mix when it sat a block out because `mutex` was held; cleared by
    // the next Mix that needs no wait (it mixed the channel, or the channel
    // was not to be mixed), or by a Seek that waited for that in vain.
    std::atomic<bool> satOut_{false};
};
