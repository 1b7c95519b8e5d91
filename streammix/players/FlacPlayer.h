#pragma once

#include <FLAC/stream_decoder.h>

#include <cstdint>

#include "IStreamMixMusic.h"
#include "IStreamMixStream.h"

// Plays a native FLAC stream (one that begins "fLaC") as interleaved signed
// 16-bit stereo PCM at the file's own sample rate. Only 16-bit stereo files
// whose STREAMINFO states the total number of samples play; a file of any
// other format is accepted but ends at its first audio block.
//
// libFLAC's stream decoder (MD5 checking on) reads the stream through the
// eight callbacks below; every decoded block passes through a FIFO inside the
// player, from which FillBuffer copies what the channel asks for.
//
// Threads: the loader runs on the loading thread. Afterwards FillBuffer
// (audio thread) and Seek (the caller's thread) run under the owning
// channel's mutex, so the decoder, the FIFO and the stream are used by one
// thread at a time; every libFLAC call and every callback happens inside
// them. The loader reads every metadata block and decodes the first audio
// block, so that the decoder's buffers exist before playback; from then on
// neither FillBuffer nor Seek allocates (for blocks no larger than the
// first), nothing waits but the stream's own reads, and a fill ends after a
// bounded number of decode steps.
class FlacPlayer : public IStreamMixMusic {
public:
    // FIFO capacity in samples: 88,200 stereo frames, more than one block
    // of the largest size FLAC allows (65,535 frames).
    static constexpr int32_t kFifoSamples = 176400;

    // Builds the decoder and the FIFO; no stream yet, status 0. When the
    // decoder cannot be created, `decoder` stays null and the player makes
    // no decode step (the loader then rejects it).
    FlacPlayer();
    // Logs "~FlacPlayer"; deletes the decoder, frees the FIFO, closes and
    // frees the stream when there is one.
    virtual ~FlacPlayer();

    // Copies up to `bytes` bytes (whole 4-byte frames, left first) into
    // `buffer` and returns how many it copied; advances position by as much.
    // Returns 0 while status is 0 or for a request below one frame. At the
    // end of the track it rewinds (position 0): a looping track goes on from
    // its first sample in the same request, one that does not loop gets
    // status 0 and the result is short. A result below `bytes` with status
    // still 1 means the decoder yielded nothing for a while (damaged data);
    // the next request goes on.
    int32_t FillBuffer(uint8_t* buffer, int32_t bytes) override;
    // Moves to `target`: unit 0 bytes, 1 sample frames, any other unit frame
    // 0. Returns position afterwards. A target at or beyond the end sets
    // status 0 and returns length; a negative target, or one the decoder
    // cannot reach, leaves the play position where it was. After a seek the
    // next sample delivered is the target's.
    int32_t Seek(int32_t target, int32_t unit) override;

    // One decode step: empties the FIFO and decodes at most one audio block
    // into it. At the end of the stream it rewinds to the first sample
    // (position 0); a track that does not loop, or whose decoder has failed,
    // then gets status 0. Called by FillBuffer, and once by the loader.
    void DecodeFrame();

    IStreamMixStream* stream = nullptr;         // owned; null until the loader accepts
    FLAC__StreamDecoder* decoder = nullptr;     // owned; null when it could not be created
    int16_t* fifo = nullptr;                    // kFifoSamples samples, L R interleaved; owned
    int32_t fifoCount = 0;                      // samples stored since the FIFO was emptied
    int32_t fifoWrite = 0;                      // where the next decoded sample goes (= fifoCount)
    int32_t fifoRead = 0;                       // next sample FillBuffer copies out
    uint64_t totalFrames = 0;                   // STREAMINFO's total samples per channel
    uint64_t framesSinceRewind = 0;             // frames decoded since the last rewind
    // Set once the loader has read STREAMINFO: from then on the format
    // (sampleRate, channels, bits, length) never changes. A later STREAMINFO
    // that differs sets formatBroken, its blocks are refused and the decode
    // step that met it ends the track (rewound, status 0).
    bool formatFixed = false;
    bool formatBroken = false;

private:
    // Back to the first sample, position 0, the first block in the FIFO
    // when the decoder can deliver it. Never recurses into a decode step.
    void Rewind();
};

// The FLAC loader. Takes an open stream; returns a player with refCount 0
// that owns the stream, or null when the stream is not a playable FLAC
// stream (the stream is then left open, unowned, for the next loader). Null
// for a null stream. Logs "Flac Loader..." and one line per rejection.
FlacPlayer* StreamMix_FlacLoader(IStreamMixStream* stream);

// The destroy function of every FlacPlayer: destroys and frees it. Does
// nothing for null.
void FreeFlacPlayer(IStreamMixMusic* player);

// The decoder's callbacks; client data is the FlacPlayer. Each maps one
// request of libFLAC onto the player's stream or FIFO.
FLAC__StreamDecoderReadStatus FlacReadCallback(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                               void* client);
FLAC__StreamDecoderSeekStatus FlacSeekCallback(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client);
FLAC__StreamDecoderTellStatus FlacTellCallback(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client);
FLAC__StreamDecoderLengthStatus FlacLengthCallback(const FLAC__StreamDecoder*, FLAC__uint64* length, void* client);
FLAC__bool FlacEofCallback(const FLAC__StreamDecoder*, void* client);
FLAC__StreamDecoderWriteStatus FlacWriteCallback(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                 const FLAC__int32* const channel[], void* client);
void FlacMetadataCallback(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client);
void FlacErrorCallback(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* client);
