#include "TStreamMixSound.h"

#include "IStreamMixChannel.h"
#include "TStreamMixChannel.h"

TStreamMixSound::~TStreamMixSound() {
    if (_sound != nullptr) _sound->Release();
}

Ref<TChannel> TStreamMixSound::Play(const Ref<TChannel>& channel) {
    const Ref<TChannel> cued = Cue(channel);
    ResumeChannel(cued);
    return cued;
}

Ref<TChannel> TStreamMixSound::Cue(const Ref<TChannel>& channel) {
    if (_sound == nullptr) return nullptr;
    // Held for the whole cue: the channel's old `_sound`, dropped below, may
    // be the last other holder of this very handle.
    const auto self = std::static_pointer_cast<TStreamMixSound>(shared_from_this());
    Ref<TStreamMixChannel> cued = DowncastObject<TStreamMixChannel>(channel);
    if (cued) {
        cued->GiveBackCue();
    } else {
        cued = NewObject<TStreamMixChannel>();
    }
    cued->_sound = self;
    cued->_channel = _sound->Cue(cued->_channel);
    _sound->Retain();  // the channel's reference
    return cued;
}
