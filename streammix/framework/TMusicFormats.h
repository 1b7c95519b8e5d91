#pragma once

#include <cstdint>
#include <string>

#include "TMusic.h"

// The four format modules: each wraps one of the engine's players in its own
// TMusic class and registers its loader. A handle of these classes owns one
// engine reference on its Music, taken by Loader and given back when the
// handle is destroyed.
//
// Each Loader is a StreamMixLoaderFunction: Null for a null stream or one
// the engine's loader rejects (the stream then stays open, for the next
// loader); otherwise a new handle whose player owns the stream. The name is
// not used. Main thread.

class TMusicFlac final : public TMusic {
public:
    ~TMusicFlac() override;
    static Ref<TMusic> Loader(IStreamMixStream* stream, const std::string& name);
};

class TMusicWav final : public TMusic {
public:
    ~TMusicWav() override;
    static Ref<TMusic> Loader(IStreamMixStream* stream, const std::string& name);
};

class TMusicOgg final : public TMusic {
public:
    ~TMusicOgg() override;
    static Ref<TMusic> Loader(IStreamMixStream* stream, const std::string& name);
};

// Tracker modules (MOD, XM, IT, S3M). The engine's loader first reads and
// renders the module in a forked child process, so a damaged module costs a
// child, not the program.
class TMusicDumb final : public TMusic {
public:
    ~TMusicDumb() override;
    static Ref<TMusic> Loader(IStreamMixStream* stream, const std::string& name);
};

// The module initialisers: each runs once (later calls return at once),
// brings up the runtime and the engine module (StreamMixModule.h), registers
// its class and then its loader. The order they run in is the order every
// load tries the formats in. Main thread, during start-up. Always 0.
int32_t InitFlacModule();  // "Free lossless audio codec \".flac\"", "flac"
int32_t InitWavModule();   // "Waveform audio \".wav\"", "wav"
int32_t InitOggModule();   // "OggVorbis \".ogg\"", "ogg"
int32_t InitDumbModule();  // "Tracker modules \".mod,.xm,.it,.s3m\"", "mod,xm,it,s3m"
