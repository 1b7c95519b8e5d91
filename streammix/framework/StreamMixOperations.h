#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "IStreamMixMusic.h"
#include "Object.h"
#include "TAudioSample.h"
#include "TMusic.h"
#include "TStreamMixChannel.h"
#include "TStreamMixEffect.h"

// The engine's module-level operations on the framework side: loading,
// cueing and playing music, decoding a music into a sample, the engine
// channel queries, the capture request, master volume, debug switch and
// driver selection. Every one runs on the caller's thread (the main thread).
//
// A url is any object: a TString (a file path in UTF-8, or a text holding
// "incbin::" and the name of embedded data) or a TBank, as
// StreamMixLoader::Load takes it; CueMusic and PlayMusic also take a TMusic.

// StreamMixLoader::Load.
Ref<TMusic> LoadMusic(const Ref<Object>& url);
// StreamMixLoader::GetExtensions: the file requester's filter text.
std::string GetMusicExtensions(int32_t all, int32_t allFiles);
// Copies the most recent served block into `destination` (at most `frames`
// stereo float frames; a negative count copies none) and asks for a copy of
// the next mixed block, which a later call collects
// (StreamMix_RequestMixCapture). 0.
int32_t RequestMixCapture(void* destination, int32_t frames);
int32_t SetStreamMixDebug(int32_t value);   // StreamMix_SetDebug; 0
int32_t SetMasterVolume(double volume);     // StreamMix_SetMasterVolume; 0
int32_t SetStreamMixDriver(std::string_view name);  // TStreamMixStreamDriver::SetDriver; 0
// The music's own FillBuffer (a TCustomMusic's subclass's); 0 for Null.
int32_t CustomMusicFillBuffer(const Ref<TMusic>& music, uint8_t* buffer, int32_t bytes);

// The engine channel queries. Each acts on a TStreamMixChannel (or a class
// derived from it) with an engine channel, and otherwise, Null included,
// does nothing and gives the fallback named.
int32_t GetChannelLength(const Ref<Object>& channel, int32_t mode);      // units as the engine's; 0
int32_t GetChannelPosition(const Ref<Object>& channel, int32_t mode);    // 0
int32_t SeekChannel(const Ref<Object>& channel, int32_t position, int32_t mode);  // -1
int32_t ChannelSeekable(const Ref<Object>& channel);                     // -1
int32_t GetChannelLoopMode(const Ref<Object>& channel);                  // 0
int32_t SetChannelLoopMode(const Ref<Object>& channel, int32_t loop);    // always 0
// Frames.
int32_t SetChannelLoopPoints(const Ref<Object>& channel, int32_t start, int32_t length);  // always 0
// The channel's meters into `left` and `right`; the fallback leaves them as they were. Always 0.
int32_t GetChannelPeaks(const Ref<Object>& channel, double& left, double& right);

// A new channel with the music cued on it, paused at its start, with the
// loop mode `loop`, already visited by the mix (nothing is heard until it is
// resumed). `url` is loaded unless it is a TMusic, in which case that music
// is cued (the same TMusic cued twice gives two channels on one engine
// music). Null when nothing loads, or for a TMusic without an engine music.
Ref<TStreamMixChannel> CueMusic(const Ref<Object>& url, int32_t loop);
// CueMusic, then resumes the channel.
Ref<TStreamMixChannel> PlayMusic(const Ref<Object>& url, int32_t loop);

// The whole music decoded into a new sample: its frame count, its rate and
// the format GetFormat gives, filled with the music's own PCM from its start
// until the music delivers nothing more or the sample is full (what is not
// delivered stays zero). Bytes beyond the sample's size are never written:
// a music of more than 16 bits per sample fills only the first part of its
// data. Null when nothing loads or the sample cannot be made (a size beyond
// 2^31 - 1 bytes among them). The music is not kept.
Ref<TAudioSample> LoadMusicSample(const Ref<Object>& url);

// Attaches the engine effect of `effect` to the engine channel of `channel`,
// which then owns a reference to it (taken here). 1 when attached; 0 when
// the channel is not a TStreamMixChannel with an engine channel, when that
// is a memory channel (CreateMemAudioStream), or when there is no effect or
// it has no engine effect.
int32_t AddChannelEffect(const Ref<Object>& channel, const Ref<TStreamMixEffect>& effect);

// Loads `url` and, when a music loads and `path` is a non-empty TString,
// hands the engine music and the path (UTF-8, NUL-terminated) to
// StreamMix_MusicPathHook. The music is not kept. Always Null.
Ref<Object> CallMusicPathHook(const Ref<Object>& url, const Ref<Object>& path);
// The engine's own definition does nothing. It is a weak definition: a
// program that defines this function itself receives the calls instead. The
// music and the path are valid for the call only. Caller's thread.
void StreamMix_MusicPathHook(IStreamMixMusic* music, const char* path);

// This build has no callback streams: shows the notice "CreateAudioCallbackStream
// will only work if threading is enabled" and gives Null.
Ref<Object> CreateAudioCallbackStream();
