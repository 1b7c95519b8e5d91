#pragma once

#include <cstdint>

#include "IStreamMixMusic.h"

// A music that stands between a channel and the music the channel played:
// StreamMix_AddChannelEffect (ChannelList.h) makes `source` the channel's
// former music and the effect the channel's music, then calls Attach once.
//
// Ownership: the channel's reference to its former music now rests with
// `source`, and the channel releases the effect (not the source) when it is
// destroyed; an effect that wants its source released does so in its own
// destroyFunction. Its FillBuffer runs where any music's does: on the audio
// thread, under the channel's mutex.
class IStreamMixEffect : public IStreamMixMusic {
public:
    // Called once, with MixerMutex held, right after the effect is attached.
    // The result is the effect's own; the engine ignores it.
    virtual int32_t Attach() = 0;

    IStreamMixMusic* source = nullptr;  // the music the effect reads from; not owned

protected:
    ~IStreamMixEffect() = default;
};
