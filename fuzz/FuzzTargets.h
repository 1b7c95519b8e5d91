#pragma once

// The fuzz targets' code, shared by the libFuzzer programs (built with clang
// by scripts/fuzz) and by the replay test, which runs the seed corpora and
// every committed regression input through the same functions in the
// ordinary sanitizer build.
//
// Each target takes one input of any size and must return for every input.
// A broken expectation prints what broke to standard error and aborts, which
// libFuzzer records as a crash and the replay test as a failure.

#include <cstddef>
#include <cstdint>

namespace streammixfuzz {

using Target = void (*)(const uint8_t* data, size_t size);

// One loader over a memory stream of the input: a refused stream still
// reads all of its bytes from byte 0; an accepted music plays to its end in
// odd request sizes, is sought (also twice in a row), and plays looping from
// shortly before its end past it, every fill whole frames within its
// request and the format never changing.
void WavLoader(const uint8_t* data, size_t size);
void FlacLoader(const uint8_t* data, size_t size);
void OggLoader(const uint8_t* data, size_t size);
void ModuleLoader(const uint8_t* data, size_t size);
// Every loader in the registry's order (FLAC, WAV, Ogg Vorbis, tracker
// modules) until one accepts; that music is played as above.
void AllLoaders(const uint8_t* data, size_t size);
// An in-memory sound over the input's bytes, in a format and with channel
// settings (volume, pan, rate, loop, seek, rate adjuster, master volume) read
// from its first bytes, cued on a channel and driven through the global mix
// in blocks of several sizes: every output sample is finite and within
// [-1, 1], and so is every captured block.
void SoundMix(const uint8_t* data, size_t size);

struct NamedTarget {
    const char* name;
    Target run;
};
// Every target, by the name scripts/fuzz and the corpora use.
inline constexpr NamedTarget kTargets[] = {
    {"wav", WavLoader},         {"flac", FlacLoader},          {"ogg", OggLoader},
    {"module", ModuleLoader},   {"all_loaders", AllLoaders},   {"sound_mix", SoundMix},
};

}  // namespace streammixfuzz
