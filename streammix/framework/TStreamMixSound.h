#pragma once

#include "IStreamMixMusic.h"
#include "Object.h"
#include "TAudioSample.h"
#include "TChannel.h"
#include "TSound.h"

// The framework-side handle of an in-memory engine sound (IStreamMixSound)
// over a TAudioSample's memory. Made by TStreamMixDriver::CreateSound. Main
// thread.
//
// Engine references: the handle owns one on `_sound`, given back when it is
// destroyed; every channel it is cued on holds one more. The engine sound
// itself holds the sample's memory (its dataOwner), so the memory stays valid
// while any engine channel still plays the sound, after this handle and the
// sample's other holders are gone.
class TStreamMixSound : public TSound {
public:
    ~TStreamMixSound() override;

    // Cue, then resumes the channel: the sound plays. Null when the handle
    // has no engine sound.
    Ref<TChannel> Play(const Ref<TChannel>& channel) override;
    // Cues the sound, paused at its start, on `channel` when that is a
    // TStreamMixChannel (the same handle and engine channel, rebound to this
    // sound; what it held for its previous cue is given back), otherwise on a
    // new TStreamMixChannel over a new engine channel (the given channel is
    // left alone). Returns the TStreamMixChannel; Null when the handle has no
    // engine sound.
    Ref<TChannel> Cue(const Ref<TChannel>& channel) override;

    Ref<TAudioSample> _audiosample;     // the sample whose memory the engine sound reads
    IStreamMixMusic* _sound = nullptr;  // the engine sound (an IStreamMixSound); 0 for none
};
