#pragma once

#include <cstdint>

#include "IStreamMixMusic.h"
#include "IStreamMixStream.h"

// Plays the sample data of a RIFF/WAVE file of plain PCM (format tag 1),
// handing the stored bytes to its channel unchanged.
//
// Reading is bounded by the data chunk: it stops at the end of the chunk, or
// at the end of the stream when the chunk claims more, and never delivers a
// partial frame. Whatever is stored after the data is never played.
//
// Threads: made on the loading thread; FillBuffer runs on the audio thread
// and Seek on the caller's, each under the owning channel's mutex, so the
// stream is used by one thread at a time. The player takes no lock.
class WavPlayer final : public IStreamMixMusic {
public:
    WavPlayer();

    // Writes up to `bytes` bytes of sample data, cut down to whole frames;
    // returns how many. 0 without reading for bytes <= 0, a request below one
    // frame, or status 0. At the end of the data it goes back
    // to the first frame (position 0); with loopMode 0 it then sets status 0
    // and returns what it has, with loopMode set it fills on from there. Data
    // that is empty, or that the stream will not deliver, ends the fill and
    // sets status 0 also while looping.
    int32_t FillBuffer(uint8_t* buffer, int32_t bytes) override;
    // unit 0: byte position, cut down to a whole frame; unit 1: frame; any
    // other unit: frame 0. The target is kept within the data (a frame past
    // it lands at its end, where the next fill finds the end). Sets status 1
    // and position; returns the stream offset reached. Logs "Wav seek to:".
    int32_t Seek(int32_t position, int32_t unit) override;

    int32_t byteRate = 0;    // format chunk's average bytes per second; informative
    int32_t blockAlign = 0;  // format chunk's block alignment; informative
    int32_t dataStart = 0;   // stream offset of the first sample byte
    int32_t dataEnd = 0;     // stream offset just past the last whole frame that can be read
    IStreamMixStream* stream = nullptr;  // owned once accepted; closed and freed by the destructor

private:
    friend IStreamMixMusic* StreamMix_WavLoader(IStreamMixStream* stream);
    friend void FreeWavPlayer(IStreamMixMusic* music);
    // Logs "~WavPlayer"; closes and frees the stream it owns.
    ~WavPlayer();

    // Puts the stream back at the first sample byte; position 0.
    void Rewind();

    int32_t cursor_ = 0;  // stream offset of the next byte; this player alone moves the stream
};

// Reads the header from `stream` (rewound to 0 first). Returns the player,
// with refCount 0, which then owns the stream; or null, leaving the stream
// open, somewhere inside, and the caller's. Logs "Wav Loader...", then:
// - accepted: "Wav accepted! samples=" + the data chunk's size in bytes,
//   "channels=", "freq=", "start@=" + the offset of the first sample byte;
// - "Wav rejected": not "RIFF", "WAVE" and "fmt " as the first chunk; or a
//   format chunk under 16 bytes, fewer than 8 bits, no channels, or a
//   sample rate of 0 or below;
// - "Wav rejected - compression not supported": a format tag other than 1;
// - no line of its own: the stream ends before a data chunk, or inside the
//   format fields or a chunk header;
// and "~WavPlayer" when it refuses. Chunks are walked by seeking over their
// bodies (an odd body is followed by a pad byte); nothing of a size read
// from the stream is ever allocated. Null, with no line, for a null stream.
IStreamMixMusic* StreamMix_WavLoader(IStreamMixStream* stream);

// The player's destroy function: destroys and frees a WavPlayer; null is ignored.
void FreeWavPlayer(IStreamMixMusic* music);
