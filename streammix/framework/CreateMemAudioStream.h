#pragma once

#include <cstdint>

#include "Object.h"
#include "TStreamMixChannel.h"

// A memory channel (MemAudioStream) that decodes a whole music from its
// first frame into `destination`, handed out in a framework-side channel
// whose Stop, SetPaused and Playing reach it (Playing answers 1 until the
// music has been decoded or the channel stopped, paused or not). Its worker
// is already running. Main thread.
//
// `url` is a TMusic, or a TString (a file path, or an "incbin::" name) that
// is loaded; any other object (a TBank among them) loads nothing. The music
// is rewound to frame 0 first and must not be played anywhere else while it
// is decoded. The handle holds the TMusic and one engine reference on its
// music; destroying the handle gives them back, stops the channel (waiting
// for the pass in progress) and destroys it.
//
// `destination` must have room for every byte the music delivers (for the
// format players, its length in bytes) and stay valid until Playing answers
// 0 or the handle is destroyed.
//
// Null when nothing loads, for a TMusic without an engine music, for a null
// destination, or when no worker thread can be started.
Ref<TStreamMixChannel> CreateMemAudioStream(const Ref<Object>& url, uint8_t* destination);
