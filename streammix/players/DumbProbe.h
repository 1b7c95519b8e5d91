#pragma once

#include <dumb.h>

#include <cstdint>

// A crash probe for DUMB (see ChildProbe.h). DUMB's readers and renderer are
// not safe on damaged modules: some crash the process (a bit-flipped XM
// faults inside dumb_read_xm) and some never return. DumbProbeModule reads
// and renders a module in a forked child first, so that such a module costs
// a child, not the program.
//
// What the child does, with the bytes the parent will read:
// - offers them to the readers of kDumbReaders in their order (a fresh DUMB
//   file for each, reading from byte 0), as the tracker loader does;
// - starts a renderer at the start of the song and renders it as the player
//   does (16-bit signed stereo, the player's clock step) for the song's
//   length or kDumbProbeAudioSeconds of audio, whichever is less (at least
//   one block), in blocks of 1,024 frames; with no loop callback the song
//   runs on past its end;
// - ends the renderer, unloads the module and closes the DUMB file;
// - answers with the index of the reader that accepted.
//
// The child allocates nothing beyond DUMB's own allocations, made in the
// loader's order, so a caller that probes just before reading gives the child
// a copy of the heap its own reader will meet: what DUMB does with a damaged
// module can depend on what its fresh blocks happen to hold. Sources are read
// only by the child; the parent's FILE* and its lock are not used. The probe
// holds when the bytes do not change between the probe and the parent's own
// reading.

#include "ChildProbe.h"

using DumbModuleReader = DUH* (*)(DUMBFILE*);
// The readers in the order the tracker loader offers them a module:
// 0 IT, 1 XM, 2 MOD, 3 S3M.
inline constexpr DumbModuleReader kDumbReaders[] = {dumb_read_it, dumb_read_xm, dumb_read_mod, dumb_read_s3m};
inline constexpr int32_t kDumbReaderCount = 4;

// Audio the child renders at most, in seconds of 44,100 Hz output.
inline constexpr int32_t kDumbProbeAudioSeconds = 2;
// Wall-clock time the parent waits for the child, in milliseconds.
inline constexpr int32_t kDumbProbeTimeLimitMs = 3000;

// Runs the probe; returns the index in kDumbReaders of the reader that read
// the module, when it was read and rendered without fault within the limits,
// else -1. Calling thread (the loading thread); blocks for at most the time
// limit plus the time to reap the child.
int32_t DumbProbeModule(const ChildProbeSource& source);
