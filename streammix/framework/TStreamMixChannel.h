#pragma once

#include <cstdint>

#include "Object.h"
#include "TChannel.h"
#include "TMusic.h"

class IStreamMixChannel;
class TStreamMixSound;

// The framework-side handle of one engine channel: the framework's channel
// operations reach the engine channel `_channel` through it. Made by
// CueMusic, CreateMemAudioStream, the driver's AllocChannel and
// TStreamMixSound::Cue, which set `_channel` right after construction. Main
// thread; no lock of its own (the engine channel's settings are written
// without one while the audio thread mixes).
//
// Engine references: the handle holds one on the engine music it was last
// cued with (`_sound`'s engine sound, or `_music`'s Music), given back once,
// when it is re-cued or destroyed. Destroying it hands the engine channel to
// the global mix, which frees it at the first block in which it is not
// playing: a playing track plays on to its end. A memory channel
// (CreateMemAudioStream), which the mix never visits, is stopped and
// destroyed at once instead; a handle destroyed on that channel's own worker
// thread leaves it alone, since the worker cannot wait for itself.
class TStreamMixChannel : public TChannel {
public:
    ~TStreamMixChannel() override;

    // The engine channel's operations with the same argument; 0 (Playing:
    // the engine's answer). Without an engine channel they do nothing and
    // give 0.
    int32_t Stop() override;
    int32_t SetPaused(int32_t paused) override;  // any non-zero value pauses
    int32_t SetVolume(float volume) override;
    int32_t SetPan(float pan) override;
    int32_t SetDepth(float depth) override;
    int32_t SetRate(float rate) override;
    int32_t Playing() override;
    // Nothing; 0.
    virtual int32_t Lock();
    virtual int32_t Unlock();
    // StreamMix_SetChannelRateAdjuster on the engine channel; 0.
    virtual int32_t SetChannelRateAdjuster(double adjustment);

    Ref<TStreamMixSound> _sound;          // the sound last cued on it; Null if none
    IStreamMixChannel* _channel = nullptr;  // the engine channel; set once, right after construction
    Ref<TMusic> _music;                   // the music cued on it; Null if none

private:
    friend class TStreamMixSound;
    // Gives back the engine reference of the last cue, once, and forgets
    // that cue's music and sound.
    void GiveBackCue();
};
