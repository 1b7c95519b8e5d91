#pragma once

// The mixing loops of MixKernels.h written once over a vector instruction
// set `Ops`; MixKernelsAvx2.cpp and MixKernelsAvx512.cpp each compile them
// for their own set. Include this after `#pragma GCC target` and the
// definition of Ops: everything here has internal linkage, so each set's
// copy of the loops stays in its own file and is never mistaken for another's.
//
// Ops handles kFrames output frames per step:
//   Doubles            a vector of kFrames doubles; a step's stereo values
//                      fill two of them (low: its first kFrames / 2 frames as
//                      left, right pairs; high: the rest)
//   Indices            kFrames 32-bit integers
//   Set, Pairs         broadcast one value, or (left, right) pairs
//   Load, Store, Truncate, ToDouble, Fma, ZeroWhereZero, Abs, Max, LowPairs, HighPairs
//   LoadFloats, StoreFloats  kFrames floats as doubles, and back to the nearest floats
//   Min, ZeroWhereNaN
//   PeakLeft, PeakRight  the largest even, odd lane
//   GatherMono<L>, GatherStereo<L>  frames index and index + 1 (a and b)
//   LoadMono<L>, LoadStereo<L>      kFrames consecutive frames

#include <cstdint>
#include <cstring>

#include "MixKernels.h"

namespace {

// sin(pi t) = t * P(t^2) for |t| <= 1/2: a near-minimax fit of degree 8 in
// t^2, within 1.3e-16 of the sine once its coefficients are doubles.
constexpr double kSinPi[9] = {3.141592653589793,      -5.167712780049969,     2.5501640398773007,
                              -0.5992645293189447,    0.0821458865731029,     -0.007370430505916944,
                              0.0004662998161898394,  -2.1903497074626018e-05, 7.697826768224191e-07};

template <class Ops>
struct Loops {
    using Doubles = typename Ops::Doubles;
    static constexpr int32_t kFrames = Ops::kFrames;

    // (1 - cos(f * pi)) / 2 = 1/2 + sin(pi (f - 1/2)) / 2, within 2^-52 of the
    // formula with std::cos for f in [0, 1), and exactly 0 at f = 0. The
    // polynomial goes by Estrin's scheme: pairs of terms side by side, so the
    // chain of dependent operations is four deep instead of nine.
    static Doubles CosineWeight(Doubles f) {
        const Doubles half = Ops::Set(0.5);
        const Doubles t = f - half;
        const Doubles w = t * t, w2 = w * w, w4 = w2 * w2;
        const Doubles p01 = Ops::Fma(Coefficient(1), w, Coefficient(0));
        const Doubles p23 = Ops::Fma(Coefficient(3), w, Coefficient(2));
        const Doubles p45 = Ops::Fma(Coefficient(5), w, Coefficient(4));
        const Doubles p67 = Ops::Fma(Coefficient(7), w, Coefficient(6));
        const Doubles p03 = Ops::Fma(p23, w2, p01);
        const Doubles p47 = Ops::Fma(p67, w2, p45);
        const Doubles p = Ops::Fma(Ops::Fma(Coefficient(8), w4, p47), w4, p03);
        return Ops::ZeroWhereZero(f, Ops::Fma(t * p, half, half));
    }
    static Doubles Coefficient(int k) { return Ops::Set(kSinPi[k]); }

    struct Settings {
        Doubles gains, volume, scale;
    };

    // One step's contributions, as (left, right) pairs.
    struct Step {
        Doubles low, high;
    };

    static Doubles Interpolate(Doubles a, Doubles b, Doubles mu) { return a * (Ops::Set(1.0) - mu) + b * mu; }

    // Stereo: v * gain * volume * scale per side.
    static Step Stereo(Doubles low, Doubles high, const Settings& s) {
        return {low * s.gains * s.volume * s.scale, high * s.gains * s.volume * s.scale};
    }

    // Mono: c = v * volume * scale, heard as c * gain on each side.
    static Step Mono(Doubles v, const Settings& s) {
        const Doubles c = v * s.volume * s.scale;
        return {Ops::LowPairs(c) * s.gains, Ops::HighPairs(c) * s.gains};
    }

    // out[k] becomes the nearest float to out[k] + c[k].
    static void AddOutput(float* out, Doubles c) { Ops::StoreFloats(out, Ops::LoadFloats(out) + c); }

    static void Add(float* out, const Step& c, Doubles& peaks) {
        AddOutput(out, c.low);
        AddOutput(out + kFrames, c.high);
        peaks = Ops::Max(Ops::Abs(c.low), peaks);
        peaks = Ops::Max(Ops::Abs(c.high), peaks);
    }

    template <streammix::SourceLayout kLayout>
    static Step InterpolatedStep(const uint8_t* source, Doubles positions, const Settings& s) {
        const auto index = Ops::Truncate(positions);
        const Doubles mu = CosineWeight(positions - Ops::ToDouble(index));
        if constexpr (streammix::IsStereo(kLayout)) {
            Doubles aLow, aHigh, bLow, bHigh;
            Ops::template GatherStereo<kLayout>(source, index, aLow, aHigh, bLow, bHigh);
            return Stereo(Interpolate(aLow, bLow, Ops::LowPairs(mu)), Interpolate(aHigh, bHigh, Ops::HighPairs(mu)), s);
        } else {
            Doubles a, b;
            Ops::template GatherMono<kLayout>(source, index, a, b);
            return Mono(Interpolate(a, b, mu), s);
        }
    }

    template <streammix::SourceLayout kLayout>
    static Step WholeStep(const uint8_t* frames, const Settings& s) {
        if constexpr (streammix::IsStereo(kLayout)) {
            Doubles low, high;
            Ops::template LoadStereo<kLayout>(frames, low, high);
            return Stereo(low, high, s);
        } else {
            return Mono(Ops::template LoadMono<kLayout>(frames), s);
        }
    }

    static Settings SettingsOf(const streammix::MixRun& run) {
        return {Ops::Pairs(run.gainLeft, run.gainRight), Ops::Set(run.volume), Ops::Set(run.scale)};
    }

    // Adds output frames first .. first + n - 1, a step at a time:
    // step(k, count) gives the contributions of frames k .. k + count - 1 of
    // the run, count = kFrames but at the end, where fewer frames are left.
    // Those last ones take a whole step too: their step pads its inputs with
    // copies of the last frame's, and their output frames go through a copy.
    // The padding repeats a contribution already counted, so the peaks stay
    // as they are; its output is dropped.
    template <typename MakeStep>
    static void AddSteps(streammix::MixRun& run, int32_t first, int32_t n, MakeStep step) {
        Doubles peaks = Ops::Pairs(run.peakLeft, run.peakRight);
        float* out = run.output + 2 * static_cast<size_t>(first);
        int32_t k = 0;
        for (; k + kFrames <= n; k += kFrames, out += 2 * kFrames) Add(out, step(k, kFrames), peaks);
        if (k < n) {
            const size_t bytes = sizeof(float) * 2 * static_cast<size_t>(n - k);
            float staged[2 * kFrames] = {};
            std::memcpy(staged, out, bytes);
            Add(staged, step(k, n - k), peaks);
            std::memcpy(out, staged, bytes);
        }
        run.peakLeft = Ops::PeakLeft(peaks);
        run.peakRight = Ops::PeakRight(peaks);
    }

    template <streammix::SourceLayout kLayout>
    static void AddInterpolated(streammix::MixRun& run, const double* positions, int32_t first, int32_t n) {
        const Settings s = SettingsOf(run);
        AddSteps(run, first, n, [&](int32_t k, int32_t count) {
            if (count == kFrames) return InterpolatedStep<kLayout>(run.source, Ops::Load(positions + k), s);
            double padded[kFrames];
            for (int32_t j = 0; j < kFrames; ++j) padded[j] = positions[k + (j < count ? j : count - 1)];
            return InterpolatedStep<kLayout>(run.source, Ops::Load(padded), s);
        });
    }

    template <streammix::SourceLayout kLayout>
    static void AddWhole(streammix::MixRun& run, int32_t sourceFirst, int32_t first, int32_t n) {
        constexpr int32_t kFrameBytes = streammix::FrameBytes(kLayout);
        static_assert(!streammix::IsFloat(kLayout), "whole runs are for integer samples");
        const Settings s = SettingsOf(run);
        const uint8_t* in = run.source + static_cast<size_t>(sourceFirst) * kFrameBytes;
        AddSteps(run, first, n, [&](int32_t k, int32_t count) {
            if (count == kFrames) return WholeStep<kLayout>(in + k * kFrameBytes, s);
            uint8_t padded[kFrames * kFrameBytes];
            for (int32_t j = 0; j < kFrames; ++j) {
                const int32_t frame = k + (j < count ? j : count - 1);
                std::memcpy(padded + j * kFrameBytes, in + frame * kFrameBytes, kFrameBytes);
            }
            return WholeStep<kLayout>(padded, s);
        });
    }
};

template <class Ops>
void AddInterpolated(streammix::SourceLayout layout, streammix::MixRun& run, const double* positions, int32_t first,
                     int32_t n) {
    streammix::WithLayout(layout, [&](auto l) {
        Loops<Ops>::template AddInterpolated<decltype(l)::value>(run, positions, first, n);
    });
}

template <class Ops>
void AddWhole(streammix::SourceLayout layout, streammix::MixRun& run, int32_t sourceFirst, int32_t first, int32_t n) {
    streammix::WithLayout(layout, [&](auto l) {
        if constexpr (!streammix::IsFloat(decltype(l)::value))
            Loops<Ops>::template AddWhole<decltype(l)::value>(run, sourceFirst, first, n);
    });
}

template <class Ops>
void CosineWeights(const double* fractions, double* weights, int32_t n) {
    using L = Loops<Ops>;
    constexpr int32_t kFrames = Ops::kFrames;
    for (int32_t k = 0; k < n; k += kFrames) {
        double f[kFrames] = {}, w[kFrames];
        const int32_t count = n - k < kFrames ? n - k : kFrames;
        std::memcpy(f, fractions + k, sizeof(double) * static_cast<size_t>(count));
        Ops::Store(w, L::CosineWeight(Ops::Load(f)));
        std::memcpy(weights + k, w, sizeof(double) * static_cast<size_t>(count));
    }
}

template <class Ops>
void MasterVolume(float* samples, size_t count, double master) {
    constexpr size_t kFloats = Ops::kFrames;
    const auto m = Ops::Set(master), lo = Ops::Set(-1.0), hi = Ops::Set(1.0);
    auto apply = [&](float* p) {
        Ops::StoreFloats(p, Ops::Min(Ops::Max(Ops::ZeroWhereNaN(Ops::LoadFloats(p) * m), lo), hi));
    };
    size_t k = 0;
    for (; k + kFloats <= count; k += kFloats) apply(samples + k);
    if (k < count) {
        float staged[kFloats] = {};
        std::memcpy(staged, samples + k, sizeof(float) * (count - k));
        apply(staged);
        std::memcpy(samples + k, staged, sizeof(float) * (count - k));
    }
}

template <class Ops>
constexpr streammix::MixKernels kVectorKernels = {&AddInterpolated<Ops>, &AddWhole<Ops>, &CosineWeights<Ops>,
                                                  &MasterVolume<Ops>};

}  // namespace
