/*
 * Channel operations forward to the engine channel when there is one. Destruction first gives back
 * the last cue's engine reference. It then destroys a memory channel directly, or hands any other
 * channel to the global mix to free once it has stopped.
 */
#include "TStreamMixChannel.h"

#include "ChannelList.h"
#include "IStreamMixChannel.h"
#include "MemAudioStream.h"
#include "TStreamMixSound.h"

TStreamMixChannel::~TStreamMixChannel() {
    GiveBackCue();
    // The global mix never visits a memory channel: it is stopped and
    // destroyed here instead.
    if (auto* memory = dynamic_cast<MemAudioStream*>(_channel))
        DeleteMemAudioStream(memory);
    else
        StreamMix_FreeChannelWhenStopped(_channel);
}

void TStreamMixChannel::GiveBackCue() {
    // Each release happens while _sound and _music still reach their engine objects. Clearing them
    // afterwards makes a second call do nothing.
    if (_sound && _sound->_sound != nullptr) _sound->_sound->Release();
    if (_music && _music->Music != nullptr) _music->Music->Release();
    _music = nullptr;
    _sound = nullptr;
}

int32_t TStreamMixChannel::Stop() {
    if (_channel != nullptr) _channel->Stop();
    return 0;
}

int32_t TStreamMixChannel::SetPaused(int32_t paused) {
    // Any non-zero value pauses, as the framework's channels promise; the
    // engine pauses on 1 only.
    if (_channel != nullptr) _channel->SetPaused(paused != 0 ? 1 : 0);
    return 0;
}

int32_t TStreamMixChannel::SetVolume(float volume) {
    if (_channel != nullptr) _channel->SetVolume(volume);
    return 0;
}

int32_t TStreamMixChannel::SetPan(float pan) {
    if (_channel != nullptr) _channel->SetPan(pan);
    return 0;
}

int32_t TStreamMixChannel::SetDepth(float depth) {
    if (_channel != nullptr) _channel->SetDepth(depth);
    return 0;
}

int32_t TStreamMixChannel::SetRate(float rate) {
    if (_channel != nullptr) _channel->SetRate(rate);
    return 0;
}

int32_t TStreamMixChannel::Playing() { return _channel != nullptr ? _channel->Playing() : 0; }

int32_t TStreamMixChannel::Lock() { return 0; }
int32_t TStreamMixChannel::Unlock() { return 0; }

int32_t TStreamMixChannel::SetChannelRateAdjuster(double adjustment) {
    // Without an engine channel the engine is not called, and the result is still 0.
    if (_channel != nullptr) StreamMix_SetChannelRateAdjuster(_channel, adjustment);
    return 0;
}
