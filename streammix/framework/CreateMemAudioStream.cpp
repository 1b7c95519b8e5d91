/*
 * Builds a framework channel around a MemAudioStream that decodes a TMusic, loading the music
 * first when given a path string.
 */
#include "CreateMemAudioStream.h"

#include "MemAudioStream.h"
#include "StreamMixOperations.h"
#include "TMusic.h"
#include "TString.h"

Ref<TStreamMixChannel> CreateMemAudioStream(const Ref<Object>& url, uint8_t* destination) {
    Ref<TMusic> music = DowncastObject<TMusic>(url);
    if (!music && DowncastObject<TString>(url)) music = LoadMusic(url);
    if (!music || music->Music == nullptr) return nullptr;

    IStreamMixMusic* engine = music->Music;
    engine->Seek(0, 1);
    MemAudioStream* memory = StreamMix_CreateMemAudioStream(engine, destination);
    if (memory == nullptr) return nullptr;
    const Ref<TStreamMixChannel> channel = NewObject<TStreamMixChannel>();
    channel->_channel = memory;
    channel->_music = music;
    // The reference is taken only once the stream exists, so the early failure returns leave the
    // engine's count unchanged.
    engine->Retain();  // the channel handle's reference
    return channel;
}
