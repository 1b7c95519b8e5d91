/*
 * Thin framework-side entry points over the engine. Loading goes through StreamMixLoader. The
 * channel queries reach a TStreamMixChannel's engine channel through EngineChannel and fall back
 * to fixed values without one. The cue path builds a channel handle that holds its own engine
 * reference on the music. LoadMusicSample decodes a music through its player directly, with no
 * channel, into a new sample. Effects and the path hook pass engine objects straight to the
 * engine's functions.
 */
#include "StreamMixOperations.h"

#include <cstring>

#include "ChannelList.h"
#include "IStreamMixChannel.h"
#include "Notify.h"
#include "StreamMixLoader.h"
#include "StreamMixLog.h"
#include "Strings.h"
#include "TStreamMixStreamDriver.h"
#include "TString.h"

namespace {

// The engine channel behind `channel`, or null when it is not a
// TStreamMixChannel or has none.
IStreamMixChannel* EngineChannel(const Ref<Object>& channel) {
    // An object of another class, or Null, gives a Null handle and so a null engine channel, which
    // each query below turns into its fallback.
    const Ref<TStreamMixChannel> handle = DowncastObject<TStreamMixChannel>(channel);
    return handle ? handle->_channel : nullptr;
}

}  // namespace

Ref<TMusic> LoadMusic(const Ref<Object>& url) { return StreamMixLoader::Load(url); }

std::string GetMusicExtensions(int32_t all, int32_t allFiles) { return StreamMixLoader::GetExtensions(all, allFiles); }

int32_t RequestMixCapture(void* destination, int32_t frames) {
    // A zero or negative count is passed as 0, so the unsigned cast never turns -1 into a count of
    // 4294967295 frames.
    StreamMix_RequestMixCapture(destination, frames > 0 ? static_cast<uint32_t>(frames) : 0u);
    return 0;
}

int32_t SetStreamMixDebug(int32_t value) {
    StreamMix_SetDebug(value);
    return 0;
}

int32_t SetMasterVolume(double volume) {
    StreamMix_SetMasterVolume(volume);
    return 0;
}

int32_t SetStreamMixDriver(std::string_view name) {
    TStreamMixStreamDriver::SetDriver(name);
    return 0;
}

int32_t CustomMusicFillBuffer(const Ref<TMusic>& music, uint8_t* buffer, int32_t bytes) {
    return music ? music->FillBuffer(buffer, bytes) : 0;
}

int32_t GetChannelLength(const Ref<Object>& channel, int32_t mode) {
    IStreamMixChannel* engine = EngineChannel(channel);
    return engine ? engine->GetLength(mode) : 0;
}

int32_t GetChannelPosition(const Ref<Object>& channel, int32_t mode) {
    IStreamMixChannel* engine = EngineChannel(channel);
    return engine ? engine->GetPosition(mode) : 0;
}

int32_t SeekChannel(const Ref<Object>& channel, int32_t position, int32_t mode) {
    IStreamMixChannel* engine = EngineChannel(channel);
    return engine ? engine->Seek(position, mode) : -1;
}

int32_t ChannelSeekable(const Ref<Object>& channel) {
    IStreamMixChannel* engine = EngineChannel(channel);
    return engine ? engine->IsSeekable() : -1;
}

int32_t GetChannelLoopMode(const Ref<Object>& channel) {
    IStreamMixChannel* engine = EngineChannel(channel);
    return engine ? engine->GetLoopMode() : 0;
}

int32_t SetChannelLoopMode(const Ref<Object>& channel, int32_t loop) {
    if (IStreamMixChannel* engine = EngineChannel(channel)) engine->SetLoopMode(loop);
    return 0;
}

int32_t SetChannelLoopPoints(const Ref<Object>& channel, int32_t start, int32_t length) {
    if (IStreamMixChannel* engine = EngineChannel(channel)) engine->SetLoopPoints(start, length);
    return 0;
}

int32_t GetChannelPeaks(const Ref<Object>& channel, double& left, double& right) {
    if (IStreamMixChannel* engine = EngineChannel(channel)) engine->GetPeaks(left, right);
    return 0;
}

Ref<TStreamMixChannel> CueMusic(const Ref<Object>& url, int32_t loop) {
    Ref<TMusic> music = DowncastObject<TMusic>(url);
    if (!music) music = LoadMusic(url);
    // A TCustomMusic keeps Music at 0, so it is rejected here and cannot be cued.
    if (!music || music->Music == nullptr) return nullptr;

    IStreamMixMusic* engine = music->Music;
    engine->SetLoopMode(loop);
    const Ref<TStreamMixChannel> channel = NewObject<TStreamMixChannel>();
    // Taken before cueing and given back by GiveBackCue when the handle is re-cued or destroyed.
    // Because of this, one TMusic cued twice gives two handles, each holding its own reference.
    engine->Retain();  // the channel handle's reference
    channel->_channel = engine->Cue(nullptr);
    channel->_channel->SetLoopMode(loop);
    channel->_music = music;
    return channel;
}

Ref<TStreamMixChannel> PlayMusic(const Ref<Object>& url, int32_t loop) {
    const Ref<TStreamMixChannel> channel = CueMusic(url, loop);
    ResumeChannel(channel);
    return channel;
}

Ref<TAudioSample> LoadMusicSample(const Ref<Object>& url) {
    const Ref<TMusic> music = LoadMusic(url);
    if (!music) return nullptr;
    // Unit 1 gives the frame count the sample is sized by.
    const int32_t frames = music->GetLength(1);
    const int32_t rate = music->GetSampleRate();
    const int32_t format = music->GetFormat();
    const Ref<TAudioSample> sample = CreateAudioSample(frames, rate, format);
    if (!sample) return nullptr;

    // A player that waits for its channel to start it (the tracker player)
    // delivers nothing while its status is 0; no channel plays this one.
    music->SetStatus(1);
    // Size in bytes, for example 44100 frames of stereo 16-bit at 4 bytes per frame give 176400
    // bytes.
    const int32_t size = sample->length * SampleFormatBytes(sample->format);
    int32_t filled = 0;
    // A player may deliver less than asked per call, so it is called until the sample is full. A
    // return of 0 or below stops decoding early.
    while (filled < size) {
        const int32_t got = music->FillBuffer(sample->samples + filled, size - filled);
        if (got <= 0) break;
        // Clamps a player that reports more than it was asked for, so filled never passes size and
        // the next request is never negative.
        filled += got < size - filled ? got : size - filled;
    }
    CollectGarbage();
    return sample;
}

int32_t AddChannelEffect(const Ref<Object>& channel, const Ref<TStreamMixEffect>& effect) {
    const Ref<TStreamMixChannel> handle = DowncastObject<TStreamMixChannel>(channel);
    // A memory channel's worker reads its music without the mix lock: nothing goes between them.
    IStreamMixChannel* engine = handle && !handle->IsMemoryChannel() ? handle->_channel : nullptr;
    if (engine == nullptr || !effect || effect->_effect == nullptr) return 0;
    effect->_effect->Retain();  // the engine channel gives it back when destroyed or cued again
    StreamMix_AddChannelEffect(engine, effect->_effect);
    return 1;
}

Ref<Object> CallMusicPathHook(const Ref<Object>& url, const Ref<Object>& path) {
    const Ref<TMusic> music = LoadMusic(url);
    const Ref<TString> text = DowncastObject<TString>(path);
    // Nothing is handed to the hook when no music loads, when the path is not a TString, or when
    // the path is empty.
    if (music && text && !text->Text().empty()) {
        // The copy is freed as soon as the hook returns, so the hook must not keep the pointer.
        char* cpath = ToCString(text->Text());
        StreamMix_MusicPathHook(music->Music, cpath);
        FreeMemory(cpath);
    }
    return nullptr;
}

__attribute__((weak)) void StreamMix_MusicPathHook(IStreamMixMusic*, const char*) {}

Ref<Object> CreateAudioCallbackStream() {
    Notify("CreateAudioCallbackStream will only work if threading is enabled", 0);
    return nullptr;
}
