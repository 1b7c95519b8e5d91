/*
 * Each format class wraps one engine loader. Loader hands the stream to the engine's loader, and
 * when that accepts, Adopt wraps the player in a new handle holding one engine reference, which
 * the destructor gives back through ReleaseMusic. Each initialiser runs RegisterFormat once, which
 * appends its loader to LoaderList. So the order in which the initialisers run is the order in
 * which StreamMixLoader::Load tries the formats.
 */
#include "TMusicFormats.h"

#include "DumbPlayer.h"
#include "FlacPlayer.h"
#include "ModuleOnce.h"
#include "OggPlayer.h"
#include "RuntimeModule.h"
#include "StreamMixLoader.h"
#include "StreamMixModule.h"
#include "WavPlayer.h"

TMusicFlac::~TMusicFlac() { ReleaseMusic(); }
TMusicWav::~TMusicWav() { ReleaseMusic(); }
TMusicOgg::~TMusicOgg() { ReleaseMusic(); }
TMusicDumb::~TMusicDumb() { ReleaseMusic(); }

Ref<TMusic> TMusicFlac::Loader(IStreamMixStream* stream, const std::string&) {
    // When the engine loader rejects the stream it returns a null music, and Adopt then gives
    // Null, so the stream stays with the caller for the next loader.
    return stream ? Adopt<TMusicFlac>(StreamMix_FlacLoader(stream), stream) : nullptr;
}

Ref<TMusic> TMusicWav::Loader(IStreamMixStream* stream, const std::string&) {
    return stream ? Adopt<TMusicWav>(StreamMix_WavLoader(stream), stream) : nullptr;
}

Ref<TMusic> TMusicOgg::Loader(IStreamMixStream* stream, const std::string&) {
    return stream ? Adopt<TMusicOgg>(StreamMix_OggLoader(stream), stream) : nullptr;
}

Ref<TMusic> TMusicDumb::Loader(IStreamMixStream* stream, const std::string&) {
    return stream ? Adopt<TMusicDumb>(StreamMix_DumbLoader(stream), stream) : nullptr;
}

namespace {

// The shared body of the four initialisers.
template <typename T>
void RegisterFormat(const char* name, const char* extensions) {
    InitRuntimeModule();
    // Brought up before registering, so that the registries exist when RegisterType and Create
    // run.
    InitStreamMixModule();
    RegisterType(typeid(T));
    StreamMixLoader::Create(T::Loader, name, extensions);
}

}  // namespace

int32_t InitFlacModule() {
    static ModuleOnce once;
    if (once.Begin()) RegisterFormat<TMusicFlac>("Free lossless audio codec \".flac\"", "flac");
    return 0;
}

int32_t InitWavModule() {
    static ModuleOnce once;
    if (once.Begin()) RegisterFormat<TMusicWav>("Waveform audio \".wav\"", "wav");
    return 0;
}

int32_t InitOggModule() {
    static ModuleOnce once;
    if (once.Begin()) RegisterFormat<TMusicOgg>("OggVorbis \".ogg\"", "ogg");
    return 0;
}

int32_t InitDumbModule() {
    static ModuleOnce once;
    if (once.Begin()) RegisterFormat<TMusicDumb>("Tracker modules \".mod,.xm,.it,.s3m\"", "mod,xm,it,s3m");
    return 0;
}
