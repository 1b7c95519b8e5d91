#pragma once

#include <cstdint>

#include "Object.h"
#include "TChannel.h"

// A sound of an audio driver, ready to be played on a channel.
class TSound : public Object {
public:
    // Cues the sound on `channel` (a new channel when it is Null or not one
    // the driver can reuse) and starts it; the channel it plays on.
    virtual Ref<TChannel> Play(const Ref<TChannel>& channel) = 0;
    // As Play, but leaves the channel paused.
    virtual Ref<TChannel> Cue(const Ref<TChannel>& channel) = 0;

    // A sound of the current audio driver (its CreateSound) over `url`, which
    // must be a TAudioSample: this framework has no sample loaders. Null when
    // `url` is not a sample or no driver is current. `flags` bit 0: loop.
    static Ref<TSound> Load(const Ref<Object>& url, int32_t flags);
};
