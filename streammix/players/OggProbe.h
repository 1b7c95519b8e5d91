#pragma once

#include <cstdint>

#include "ChildProbe.h"

// A crash probe for libvorbis (see ChildProbe.h). A damaged setup header that
// vorbisfile accepts can make libvorbis divide by zero at the first decode,
// which would kill the program on the audio thread. OggProbeFile opens the
// bytes with vorbisfile in a forked child and decodes the start of the first
// link as the player does (16-bit signed little-endian, whole frames),
// kOggProbeAudioSeconds of it or the whole link when shorter; the loader
// opens a stream in this process only after a clean probe.
//
// Damage past the decoded start is not seen by the probe; the probe holds
// when the bytes do not change between the probe and the player's reading.

// Audio the child decodes at most, in seconds at the file's own rate.
inline constexpr int32_t kOggProbeAudioSeconds = 2;
// Wall-clock time the parent waits for the child, in milliseconds.
inline constexpr int32_t kOggProbeTimeLimitMs = 3000;

// True when vorbisfile opened the bytes and decoded their start without
// fault within the time limit; false when it refused them, or the child
// crashed or hung, or there is no source. Loading thread; blocks for at most
// the time limit plus the time to reap the child.
bool OggProbeFile(const ChildProbeSource& source);
