#pragma once

// vorbisfile's header otherwise defines unused static callback records.
#ifndef OV_EXCLUDE_STATIC_CALLBACKS
#define OV_EXCLUDE_STATIC_CALLBACKS
#endif
#include <vorbis/vorbisfile.h>

#include <cstddef>
#include <cstdint>

#include "IStreamMixMusic.h"
#include "IStreamMixStream.h"

// Plays an Ogg Vorbis file. vorbisfile decodes the byte stream, through the
// four callbacks below, straight into the caller's buffer as interleaved
// signed 16-bit little-endian PCM at the rate and channel count of the
// file's first logical bitstream (its first link). Later links of a chained
// file are passed over: they deliver nothing. The player keeps no buffer of
// its own and allocates nothing while it plays.
//
// Fields: bits 16; sampleRate and channels of the first link; length the
// bytes of PCM of the whole file (every link counted at the first link's
// frame size), wrapped to 32 bits; position the bytes delivered, 0 again
// when the data ends.
//
// Threads: the loader runs on the loading thread. Afterwards FillBuffer (the
// audio thread) and Seek (the caller's thread) run under the owning
// channel's mutex, so the decoder and the stream are used by one thread at a
// time. There is no lock of its own.
class OggPlayer final : public IStreamMixMusic {
public:
    // Every music field 0, no stream, the decoder not open, the callbacks
    // set, destroyFunction a thunk to FreeOggPlayer. Made by
    // StreamMix_OggLoader.
    OggPlayer();
    // Logs "~OggPlayer", clears the decoder, then closes and frees the
    // stream when it owns one. Runs on the thread that drops the last
    // reference.
    ~OggPlayer();

    // Delivers up to `bytes` bytes, rounded down to whole frames; the result
    // is what it wrote (0 for a request below one frame, or while status is
    // 0). A result short of the (rounded) request means one of:
    //  - the end of the data without loopMode, or with loopMode in a track
    //    that cannot start again or has nothing to play: status becomes 0,
    //    position 0, and the next call delivers 0;
    //  - the next data belongs to a later link of a chained file: the call
    //    stops before it, and the next call passes over it delivering 0;
    //  - the decoder gave nothing for a bounded run of reads (damaged or
    //    unreadable data): the call returns rather than keep trying, and the
    //    next call reads on.
    // With loopMode set, the end of the data seeks vorbisfile back to frame
    // 0 and the fill goes on, so the looped pass is sample-exact.
    // Audio thread, under the channel's mutex: bounded time; allocates
    // nothing of its own (vorbisfile sizes its buffers while it warms up,
    // then allocates nothing either, seeks and restarts included).
    int32_t FillBuffer(uint8_t* buffer, int32_t bytes) override;

    // Crosslapped seek (the seam is smoothed with the audio before it).
    // unit 0 bytes (rounded toward zero to a frame), 1 sample frames, any
    // other unit frame 0. Logs "Ogg seek to:" with the target frame. Returns
    // vorbisfile's result: 0 on success, a negative vorbisfile error
    // otherwise. status becomes 1 either way; position becomes the target's
    // byte offset on success and is left alone otherwise.
    // - A frame at the end (the frame count) or past it ends the track: the
    //   next fill meets the end of the data, without vorbisfile being asked
    //   to seek there (OV_EINVAL past the end, 0 at it).
    // - After the decoder reached the end of the data, and for a frame
    //   within one long block of the end, the seek is the plain one, without
    //   a crosslap (vorbisfile 1.3.7 corrupts memory when it crosslaps from
    //   a decoder that has met the end, as a crosslapped seek into the last
    //   block leaves it).
    // - A negative frame is refused (OV_EINVAL); the decoder stays where it was.
    int32_t Seek(int32_t position, int32_t unit) override;

    // Frees vorbisfile's state (the stream stays open) and sets position 0.
    void ClearDecoder();

    IStreamMixStream* stream = nullptr;  // owned once accepted; closed and freed by the destructor
    OggVorbis_File oggFile{};            // vorbisfile's state; opened by the loader
    ov_callbacks callbacks{};            // the four callbacks below

private:
    // The decoder met the end of the data, or a seek went to the end: the
    // next read is the end of the data, and a seek is a plain one.
    bool atEnd_ = false;
};

// Offers `stream` (open, not null) to vorbisfile from byte 0, after a child
// process has opened it and decoded every link of it, from the link's start
// and after a seek into it, without fault (OggProbe.h): a file any link of
// which crashes libvorbis is refused like any other. Logs
// "OGG Loader..."; on acceptance "OGG accepted! samples=" with length in
// bytes, "channels=" and "freq=", and returns a player with refCount 0 that
// owns the stream. Otherwise logs "OGG decoder rejected" (and the player's
// "~OggPlayer") and returns null, leaving the stream open and not freed.
// Loading thread.
OggPlayer* StreamMix_OggLoader(IStreamMixStream* stream);

// The destroy function: runs the destructor and frees the player; does
// nothing for null. Called by IStreamMixMusic::Release at count 0.
void FreeOggPlayer(OggPlayer* player);

// vorbisfile's callbacks; the data source is the player's IStreamMixStream.
//
// Reads size x count bytes (capped at what 32 bits can ask for) and returns
// the whole items read; 0 at the end of the stream or for an item size of 0.
size_t OggReadCallback(void* destination, size_t size, size_t count, void* source);
// origin SEEK_SET, SEEK_CUR or SEEK_END. 0 when the stream reached exactly
// the offset asked for; -1 when it did not, and -1 without moving the stream
// for an unknown origin or a target outside 0..INT32_MAX.
int OggSeekCallback(void* source, ogg_int64_t offset, int origin);
// Does nothing: the player closes its stream in its own destructor.
int OggCloseCallback(void* source);
// The stream's offset (its Pos): -1 while the stream is at its end.
long OggTellCallback(void* source);
