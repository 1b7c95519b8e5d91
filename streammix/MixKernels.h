#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// The per-frame arithmetic of ChannelMixer: given the positions of a run of
// output frames (ChannelMixer works those out exactly as stepping frame by
// frame gives them, with the decay and the end-of-input tests), read the
// source frames there, interpolate, scale, add into the output block and
// keep the block peaks.
//
// Each instruction set has its own copy of the same loops. Per output frame
// every copy computes, operation by operation in IEEE double:
//     mu = weight(fraction)                            (0 exactly at a fraction of 0)
//     v  = a * (1 - mu) + b * mu                       (a, b: source frames i and i + 1)
//     stereo:  c = v * gain * volume * scale, per side
//     mono:    c = v * volume * scale, then c * gain per side
//     out = nearest float to (out + c); peak = max(peak, |c|) per side
// The copies differ only in the weight: the plain one uses
// ChannelMixer::CosineWeight (within 2^-53 of (1 - cos(fraction * pi)) / 2
// as std::cos gives it), the vector ones a polynomial with fused
// multiply-adds (within 2^-52 of it). So at whole positions every copy gives
// the same bits, and elsewhere they agree within one float step.
//
// Thread: whichever thread mixes (the audio thread); the kernels keep no
// state, allocate nothing and never block.
namespace streammix {

// Source sample layouts the kernels read (bits per sample, channels). In a
// stereo source the left sample comes first.
enum class SourceLayout : int32_t { kMono8, kMono16, kMonoFloat, kStereo8, kStereo16, kStereoFloat };

// 8-bit samples are unsigned (128 is silence), 16-bit ones signed
// little-endian, float ones 32-bit IEEE.
inline constexpr bool IsStereo(SourceLayout layout) { return layout >= SourceLayout::kStereo8; }
inline constexpr bool IsFloat(SourceLayout layout) {
    return layout == SourceLayout::kMonoFloat || layout == SourceLayout::kStereoFloat;
}

inline constexpr int32_t SampleBytes(SourceLayout layout) {
    return layout == SourceLayout::kMono8 || layout == SourceLayout::kStereo8     ? 1
           : layout == SourceLayout::kMono16 || layout == SourceLayout::kStereo16 ? 2
                                                                                  : 4;
}
inline constexpr int32_t FrameBytes(SourceLayout layout) { return SampleBytes(layout) * (IsStereo(layout) ? 2 : 1); }

// Calls f(std::integral_constant<SourceLayout, layout>()): from a layout
// known at run time to code written for each one.
template <typename F>
void WithLayout(SourceLayout layout, F&& f) {
    switch (layout) {
    case SourceLayout::kMono8: return f(std::integral_constant<SourceLayout, SourceLayout::kMono8>());
    case SourceLayout::kMono16: return f(std::integral_constant<SourceLayout, SourceLayout::kMono16>());
    case SourceLayout::kMonoFloat: return f(std::integral_constant<SourceLayout, SourceLayout::kMonoFloat>());
    case SourceLayout::kStereo8: return f(std::integral_constant<SourceLayout, SourceLayout::kStereo8>());
    case SourceLayout::kStereo16: return f(std::integral_constant<SourceLayout, SourceLayout::kStereo16>());
    case SourceLayout::kStereoFloat: return f(std::integral_constant<SourceLayout, SourceLayout::kStereoFloat>());
    }
}

inline int16_t ReadInt16(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

inline float ReadFloat(const uint8_t* p) {
    float value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// The weight the plain kernels give b: (1 - cos(fraction * pi)) * 0.5 for a
// fraction in [0, 1), with the cosine of the same argument within one unit in
// the last place of std::cos's; exactly 0 for a fraction of 0.
double CosineWeight(double fraction);

// Where a run reads and adds, the settings it mixes with, and the peaks it
// raises. The peaks are kept across runs: a kernel only ever raises them
// (a NaN contribution leaves them as they are).
struct MixRun {
    const uint8_t* source = nullptr;  // source frame 0
    float* output = nullptr;          // output frame 0 (interleaved left, right)
    double gainLeft = 1.0;
    double gainRight = 1.0;
    double volume = 1.0;
    double scale = 1.0;  // 1/127 for 8-bit, 1/32767 for 16-bit, 1 for float
    double peakLeft = 0.0;
    double peakRight = 0.0;
};

struct MixKernels {
    // Adds output frames first .. first + n - 1, frame k read at
    // positions[k - first]: 0 <= position, source frames trunc(position) and
    // the one after it readable from run.source, and for 8-bit mono the two
    // bytes after those too.
    void (*addInterpolated)(SourceLayout layout, MixRun& run, const double* positions, int32_t first, int32_t n);
    // Adds output frames first .. first + n - 1 from source frames
    // sourceFirst .. sourceFirst + n - 1, each at a fraction of 0, reading
    // only those frames. Integer layouts only: for them the formula above is
    // exactly v = a.
    void (*addWhole)(SourceLayout layout, MixRun& run, int32_t sourceFirst, int32_t first, int32_t n);
    // The weights the interpolation gives b at `fractions` (each in [0, 1)).
    void (*weights)(const double* fractions, double* weights, int32_t n);
    // The global mix's last step: each of `count` samples becomes the nearest
    // float to master * sample (in double), held to [-1, 1]; NaN becomes 0.
    // The same bits in every set.
    void (*masterVolume)(float* samples, size_t count, double master);
};

enum class InstructionSet : int32_t {
    kPlain,   // any processor
    kAvx2,    // AVX2 and FMA
    kAvx512,  // AVX-512 F, VL, BW and DQ
};

// Whether this processor (and its operating system) runs the set.
bool Supports(InstructionSet set);
// The fastest set this processor runs.
InstructionSet BestInstructionSet();
// The kernels of a set this processor runs (the plain ones for any other).
const MixKernels& KernelsFor(InstructionSet set);

}  // namespace streammix
