#pragma once

#include <cstdint>
#include <memory>

#include "IStreamMixMusic.h"
#include "MutexHandle.h"

// A music whose PCM lies whole in a caller's block of interleaved frames:
// the engine object behind the framework's sounds. It copies bytes out of
// the block in place, wraps at its loop end or at the end of the block, and
// follows the direction of the play rate its channel writes: forward,
// standing still (rate 0: the same bytes again) or backward.
//
// Whatever the position, loop points and rate, it never reads before `data`
// or past `data` + `length`, and every call ends:
// - loop points count only with loopMode exactly 1, and only the part of
//   the loop inside the block; a loop with nothing inside the block is
//   ignored (the whole block loops, as for any other non-zero loopMode);
// - a position below 0 plays from 0; a position past the loop end wraps to
//   the loop start;
// - backward play reads the bytes before the position, in stored order. A
//   looping sound wraps from the loop start (or byte 0) to the loop end (or
//   the end of the block) with the wrapped bytes placed first, as backward
//   play reads a refill from its end. A sound that does not loop delivers
//   what is left before the position, and ends (status 0) when a call finds
//   nothing before it;
// - a sound with no bytes delivers nothing and ends (status 0).
//
// Threads: FillBuffer runs on the audio thread under MixerMutex and the
// channel's mutex and takes the sound's own mutex (lock order: MixerMutex,
// channel, sound). Seek and the getters take no lock.
class IStreamMixSound final : public IStreamMixMusic {
public:
    IStreamMixSound();

    // Writes up to `bytes` bytes; returns how many (0 for bytes <= 0). Does
    // not look at status. Forward, a sound that does not loop reports its end
    // (status 0, position 0) in the call that delivers its last byte; a
    // looping sound fills the whole request, wrapping as often as needed.
    int32_t FillBuffer(uint8_t* buffer, int32_t bytes) override;
    // `frames` is always in frames (the unit is ignored). Within the block:
    // position = frames * bytes per frame, returned (a negative frame gives 0).
    // Beyond it: a looping sound goes to loopStart and returns it; one that
    // does not loop sets status 0, returns 0 and keeps the position beyond
    // the end, so the next fill delivers nothing.
    int32_t Seek(int32_t frames, int32_t unit) override;

    const uint8_t* data = nullptr;  // the caller's block of `length` bytes; never written or freed
    // Keeps `data` valid for the sound's life when the block belongs to a
    // counted owner (set right after StreamMix_CreateSound, before the sound
    // is shared). Dropped by the destructor, on whichever thread gives the
    // last reference back (the audio thread, when a mix frees the channel
    // that played it last). Empty when the caller keeps the block valid.
    std::shared_ptr<const void> dataOwner;
    MutexHandle mutex;              // guards the fill

private:
    friend void StreamMix_DeleteSound(IStreamMixSound* sound);
    // Logs "~IStreamMixSound", closes the mutex, forgets `data` and drops
    // dataOwner.
    ~IStreamMixSound();

    int32_t FillForward(uint8_t* buffer, int32_t bytes, bool advance);
    int32_t FillBackward(uint8_t* buffer, int32_t bytes);
};

// Makes a sound over `length` bytes at `data` (which the caller keeps valid
// until the sound is destroyed; nothing is copied) in the given format.
// Bit 0 of `flags` sets loopMode 1; other bits are ignored. status 0,
// refCount 0, seekable 0. Never null. Logs "StreamMix_CreateSound " + length.
IStreamMixSound* StreamMix_CreateSound(int32_t channels, int32_t bits, int32_t sampleRate, int32_t length,
                                       const void* data, int32_t flags);
// Destroys and frees the sound at once, whatever its refCount; null is ignored.
void StreamMix_DeleteSound(IStreamMixSound* sound);
// The sound's destroy function: the same as StreamMix_DeleteSound.
void FreeStreamMixSound(IStreamMixMusic* music);
