#pragma once

#include <cstdint>

#include "IStreamMixMusic.h"
#include "Object.h"
#include "TBank.h"

class IStreamMixStream;

// The framework-side handle of one engine music. Its operations forward to
// the engine music `Music` (see IStreamMixMusic for units and results); on a
// handle without one (Music 0, as a TCustomMusic has) they give 0 and do
// nothing. Made by a format class's Loader (TMusicFormats.h) through
// StreamMixLoader::Load. Main thread. FillBuffer, Seek and SetStatus reach
// the player directly, without a channel's lock: use them only while no
// engine channel plays the music (a playing one is sought through its
// channel, SeekChannel).
//
// Ownership: the format classes own one engine reference on Music, given
// back when the handle is destroyed; the engine music itself lives on while
// engine channels hold theirs.
class TMusic : public Object {
public:
    virtual int32_t FillBuffer(uint8_t* buffer, int32_t bytes);
    virtual int32_t Seek(int32_t position, int32_t unit);
    virtual int32_t IsSeekable();
    virtual int32_t GetLength(int32_t unit);
    virtual int32_t GetStatus();
    virtual void SetStatus(int32_t status);
    virtual int32_t GetPosition(int32_t unit);
    virtual int32_t GetChannels();
    virtual int32_t GetBits();
    virtual int32_t GetSampleRate();
    virtual int32_t GetLoopMode();
    // Always 0.
    virtual int32_t SetLoopMode(int32_t loop);
    // The audio-sample format of this music's PCM, from the object's own
    // GetChannels and GetBits: 2 channels give 4 (stereo 8-bit) for 8 bits,
    // else 5 (stereo 16-bit); any other channel count gives 1 (mono 8-bit)
    // for 8 bits, else 2 (mono 16-bit).
    int32_t GetFormat();

    IStreamMixMusic* Music = nullptr;    // the engine music; 0 for none
    IStreamMixStream* Stream = nullptr;  // the stream Music's player owns and reads; never touched here
    Ref<TBank> Bank;                     // the bank the music was loaded from; Null otherwise

protected:
    // For the format classes' Loader: a new T over `music` (a player with no
    // references yet, made over `stream`), which takes the handle's engine
    // reference. Null for a null music.
    template <typename T>
    static Ref<TMusic> Adopt(IStreamMixMusic* music, IStreamMixStream* stream);
    // Gives the handle's engine reference back, once; for the format
    // classes' destructors.
    void ReleaseMusic();
};

template <typename T>
Ref<TMusic> TMusic::Adopt(IStreamMixMusic* music, IStreamMixStream* stream) {
    if (music == nullptr) return nullptr;
    const Ref<T> handle = NewObject<T>();
    music->Retain();
    handle->Music = music;
    handle->Stream = stream;
    return handle;
}
