#pragma once

#include <atomic>
#include <cstdint>

#include "Relaxed.h"

class IStreamMixChannel;

// A source of PCM audio: every format player and the in-memory sound derive
// from it. The base holds what every source shares and the default
// operations; a concrete class supplies FillBuffer and Seek.
//
// Units of GetLength/GetPosition: 0 bytes, 1 sample frames, 2 milliseconds;
// any other code is returned as the result (the tracker player adds 4 row and
// 5 order). Bytes per frame is (bits / 8) * channels.
//
// Threads: the main thread cues, retains, releases and reads; the audio
// thread fills, inside the playing channel's mix and under the channel's
// mutex; Seek through a channel runs under the same mutex. Every field can be
// read by one thread while another writes it, so each is a Relaxed value:
// whole, unordered. No two fields are promised to be consistent.
class IStreamMixMusic {
public:
    using DestroyFunction = void (*)(IStreamMixMusic*);

    // Every field 0 (playRate 0.0); the concrete class then sets its own
    // destroyFunction, and may set seekable and the format.
    IStreamMixMusic() = default;
    IStreamMixMusic(const IStreamMixMusic&) = delete;
    IStreamMixMusic& operator=(const IStreamMixMusic&) = delete;

    // Writes at most `bytes` bytes of interleaved PCM in the music's own
    // format into `buffer` and returns how many it wrote: whole frames, 0 for
    // a request of 0 bytes or below or while status is 0. Advances position
    // by what it delivered. At the end of the data with loopMode 0 it sets
    // status to 0 (a short or zero result then means the end); with loopMode
    // set it goes on from the start. Audio thread, under the channel's mutex.
    virtual int32_t FillBuffer(uint8_t* buffer, int32_t bytes) = 0;
    // Moves the music; leaves the new byte position in `position`. Result and
    // accepted units are the player's.
    virtual int32_t Seek(int32_t position, int32_t unit) = 0;

    virtual int32_t GetLength(int32_t unit);    // `length` in the unit
    virtual int32_t GetPosition(int32_t unit);  // `position` in the unit
    virtual int32_t GetStatus();
    // Stores status with release: what the caller did before (a channel's
    // count of its halts) is seen by a thread that reads status with acquire.
    virtual void SetStatus(int32_t value);
    virtual int32_t GetChannels();
    virtual int32_t GetBits();
    virtual int32_t GetSampleRate();
    virtual int32_t GetLoopMode();
    virtual void SetLoopMode(int32_t value);  // stored unchanged (not reduced to 0/1)
    virtual int32_t IsSeekable();
    // Takes one reference. Any thread.
    virtual void Retain();
    // Drops one reference; the step to zero calls destroyFunction exactly
    // once, and nothing may touch the music afterwards. Any thread.
    virtual void Release();
    virtual int32_t GetRefCount();
    // Binds this music to `channel` (a new listed channel when null) and
    // returns the channel, paused at position 0. Main thread; takes MixerMutex.
    virtual IStreamMixChannel* Cue(IStreamMixChannel* channel);

    // Bytes per frame from the current format; 0 for fewer than 8 bits or no channels.
    int32_t BytesPerFrame() const { return (bits / 8) * channels; }

    streammix::Relaxed<int32_t> sampleRate{0};  // Hz
    streammix::Relaxed<int32_t> channels{0};    // interleaved channels per frame (1 or 2)
    streammix::Relaxed<int32_t> bits{0};        // 8 unsigned, 16 signed, 32 float
    streammix::Relaxed<int32_t> length{0};      // bytes of the whole PCM data
    streammix::Relaxed<int32_t> seekable{0};    // 1 if Seek works
    streammix::Relaxed<int32_t> position{0};    // play position, bytes
    streammix::Relaxed<int32_t> loopMode{0};    // non-zero: go on from the start at the end
    streammix::Relaxed<int32_t> loopStart{0};   // bytes
    streammix::Relaxed<int32_t> loopLength{0};  // bytes
    streammix::Relaxed<int32_t> status{0};      // 1 active, 0 stopped or ended
    std::atomic<int32_t> refCount{0};           // holders
    // Source frames per output frame of the playing channel (its rate factor
    // when set, its resampling step before every refill); negative backwards,
    // 0 standing still.
    streammix::Relaxed<double> playRate{0.0};
    DestroyFunction destroyFunction = nullptr;  // destroys and frees this music

protected:
    // Destroyed only through destroyFunction.
    ~IStreamMixMusic() = default;
};

// Length and position conversion shared by musics and channels: `bytes` in
// `unit` for the given format, truncated toward zero and held to the 32-bit
// range. Units 1 and 2 give 0 when the frame size (or, for unit 2, the rate)
// is 0; any other unit is returned as the result.
int32_t StreamMixConvertUnits(int32_t bytes, int32_t unit, int32_t bytesPerFrame, int32_t sampleRate);
