#pragma once

#include <cstdint>

#include "ChildProbe.h"

// A crash probe for libvorbis (see ChildProbe.h). A damaged setup header that
// vorbisfile accepts can make libvorbis divide by zero when it decodes, which
// would kill the program on the audio thread. OggProbeFile opens the bytes
// with vorbisfile in a forked child and reaches every link (logical
// bitstream) of the file the ways the player can, decoding as the player
// does (16-bit signed little-endian, whole frames):
//  - the first link from the decoder as opened, kOggProbeAudioSeconds of it
//    or the whole link when shorter;
//  - each link from its first frame after a plain seek there (where a loop
//    restarts, and where the data runs on from the link before),
//    kOggProbeLinkMilliseconds of it;
//  - each link after a seek into its middle, made as the player seeks
//    (OggSeek.h), kOggProbeSeekMilliseconds of it.
// The loader opens a stream in this process only after a clean probe: a
// file any of whose links crashes or hangs the child is refused whole.
//
// Damage past the spans decoded is not seen by the probe; the probe holds
// when the bytes do not change between the probe and the player's reading.
// Cost: the decoding above, once per link (a file of 100 short links is
// measured by bench/bench_ogg_probe).

// Audio the child decodes at most, each at the link's own rate: of the first
// link from the open decoder, in seconds; of each link from its first frame,
// and after the seek into it, in milliseconds. The spans after the first
// keep the cost of a long chain down: about one decoder set-up per link.
inline constexpr int32_t kOggProbeAudioSeconds = 2;
inline constexpr int32_t kOggProbeLinkMilliseconds = 250;
inline constexpr int32_t kOggProbeSeekMilliseconds = 100;
// Wall-clock time the parent waits for the child, in milliseconds.
inline constexpr int32_t kOggProbeTimeLimitMs = 3000;

// True when vorbisfile opened the bytes and decoded every link as above
// without fault within the time limit; false when it refused them, or the child
// crashed or hung, or there is no source. Loading thread; blocks for at most
// the time limit plus the time to reap the child.
bool OggProbeFile(const ChildProbeSource& source);
