/*
 * Supplies the portable mixing kernels and chooses, once per process, which kernel table the mixer
 * gets. The add kernels turn source frames of one layout into pairs of doubles and weight them by
 * the run's gains, volume and scale. They add the result into interleaved stereo float output and
 * keep running peaks of the absolute contribution in the run. The interpolating kernel blends
 * neighbouring frames with a cosine weight from its own polynomial cosine. A runtime layout is
 * turned into a template instantiation, and an instruction set into a kernel table, with the plain
 * table as fallback.
 */
#include "MixKernels.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace streammix {

namespace detail {
#if defined(__x86_64__)
extern const MixKernels kAvx2Kernels;    // MixKernelsAvx2.cpp
extern const MixKernels kAvx512Kernels;  // MixKernelsAvx512.cpp
#endif
}  // namespace detail

namespace {

// cos on [0, pi] for the cosine weight, with the classic kernels on
// [-pi/4, pi/4]: within one unit in the last place of std::cos.
constexpr double kSin1 = -1.66666666666666324348e-01, kSin2 = 8.33333333332248946124e-03,
                 kSin3 = -1.98412698298579493134e-04, kSin4 = 2.75573137070700676789e-06,
                 kSin5 = -2.50507602534068634195e-08, kSin6 = 1.58969099521155010221e-10;
constexpr double kCos1 = 4.16666666666666019037e-02, kCos2 = -1.38888888888741095749e-03,
                 kCos3 = 2.48015872894767294178e-05, kCos4 = -2.75573143513906633035e-07,
                 kCos5 = 2.08757232129817482790e-09, kCos6 = -1.13596475577881948265e-11;
// Each constant is split into a rounded high part and a small low remainder. Adding the low part
// after the subtraction keeps precision that a single double would lose.
constexpr double kPiOver2Hi = 1.5707963267948966, kPiOver2Lo = 6.123233995736766e-17;
constexpr double kPiHi = 3.141592653589793, kPiLo = 1.2246467991473532e-16;

// sin(x) for |x| <= pi/4.
inline double KernelSin(double x) {
    const double z = x * x;
    const double r = kSin2 + z * (kSin3 + z * (kSin4 + z * (kSin5 + z * kSin6)));
    return x + z * x * (kSin1 + z * r);
}

// cos(x) for |x| <= pi/4, with the leading 1 - x^2/2 summed without loss.
inline double KernelCos(double x) {
    const double z = x * x;
    const double r = z * (kCos1 + z * (kCos2 + z * (kCos3 + z * (kCos4 + z * (kCos5 + z * kCos6)))));
    const double hz = 0.5 * z;
    const double w = 1.0 - hz;
    // w = 1 - z/2 is rounded; (1 - w) - hz recovers that rounding error, which is added back along
    // with the higher-order terms.
    return w + (((1.0 - w) - hz) + z * r);
}

// cos(x) for x in [0, pi].
inline double CosineOfHalfTurn(double x) {
    // The two bounds split [0, pi] into three parts so that each kernel's argument stays within
    // pi/4 in size. The middle part uses cos x = sin(pi/2 - x), and the last part uses cos x =
    // -cos(pi - x).
    if (x < 0.7853981633974483) return KernelCos(x);
    if (x < 2.356194490192345) return KernelSin((kPiOver2Hi - x) + kPiOver2Lo);
    return -KernelCos((kPiHi - x) + kPiLo);
}

// Two doubles, left and right, worked on together. The operations are the
// plain IEEE ones, so the results equal the same formula on each side.
#if defined(__SSE2__)
struct Pair {
    __m128d v;
};
// _mm_set_pd takes the high lane first, so left sits in the low lane that PairLeft reads.
inline Pair MakePair(double left, double right) { return {_mm_set_pd(right, left)}; }
inline Pair Broadcast(double value) { return {_mm_set1_pd(value)}; }
inline Pair Add(Pair a, Pair b) { return {_mm_add_pd(a.v, b.v)}; }
inline Pair Mul(Pair a, Pair b) { return {_mm_mul_pd(a.v, b.v)}; }
inline Pair Abs(Pair a) { return {_mm_andnot_pd(_mm_set1_pd(-0.0), a.v)}; }
// The larger of a candidate and a peak; a NaN candidate leaves the peak.
inline Pair Max(Pair candidate, Pair peak) { return {_mm_max_pd(candidate.v, peak.v)}; }
inline double PairLeft(Pair a) { return _mm_cvtsd_f64(a.v); }
inline double PairRight(Pair a) { return _mm_cvtsd_f64(_mm_unpackhi_pd(a.v, a.v)); }
// Reads the two adjacent output floats of one stereo frame as 64 bits and widens them to doubles.
// StoreOutput narrows them and writes them back the same way.
inline Pair LoadOutput(const float* o) {
    return {_mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(o))))};
}
inline void StoreOutput(float* o, Pair a) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_castps_si128(_mm_cvtpd_ps(a.v)));
}
#else
struct Pair {
    double l, r;
};
inline Pair MakePair(double left, double right) { return {left, right}; }
inline Pair Broadcast(double value) { return {value, value}; }
inline Pair Add(Pair a, Pair b) { return {a.l + b.l, a.r + b.r}; }
inline Pair Mul(Pair a, Pair b) { return {a.l * b.l, a.r * b.r}; }
inline Pair Abs(Pair a) { return {std::fabs(a.l), std::fabs(a.r)}; }
inline Pair Max(Pair c, Pair peak) { return {c.l > peak.l ? c.l : peak.l, c.r > peak.r ? c.r : peak.r}; }
inline double PairLeft(Pair a) { return a.l; }
inline double PairRight(Pair a) { return a.r; }
inline Pair LoadOutput(const float* o) { return {o[0], o[1]}; }
inline void StoreOutput(float* o, Pair a) {
    o[0] = static_cast<float>(a.l);
    o[1] = static_cast<float>(a.r);
}
#endif

// One sample as a double: 8-bit centred on 128, 16-bit, or float.
template <SourceLayout kLayout>
inline double LoadSample(const uint8_t* p) {
    // 8-bit samples are unsigned, so subtracting 128 centres them: 0 gives -128, and 255 gives
    // 127.
    if constexpr (SampleBytes(kLayout) == 1) return static_cast<double>(p[0]) - 128.0;
    else if constexpr (SampleBytes(kLayout) == 2) return ReadInt16(p);
    else return ReadFloat(p);
}

// One frame: (left, right), or a mono sample on both sides.
template <SourceLayout kLayout>
inline Pair LoadFrame(const uint8_t* p) {
    constexpr int32_t kRight = SampleBytes(kLayout);
    if constexpr (IsStereo(kLayout)) return MakePair(LoadSample<kLayout>(p), LoadSample<kLayout>(p + kRight));
    else return Broadcast(LoadSample<kLayout>(p));
}

struct PlainSettings {
    Pair gains, volume, scale;
};

// The contribution of an interpolated frame value v (a mono one is on both sides).
template <SourceLayout kLayout>
inline Pair Contribution(Pair v, const PlainSettings& s) {
    // Floating-point products depend on their order, so these stereo and mono orders fix the exact
    // output bits; reordering them can change the results.
    if constexpr (IsStereo(kLayout)) return Mul(Mul(Mul(v, s.gains), s.volume), s.scale);
    else return Mul(Mul(Mul(v, s.volume), s.scale), s.gains);
}

inline void AddFrame(float* o, Pair c, Pair& peaks) {
    StoreOutput(o, Add(LoadOutput(o), c));
    peaks = Max(Abs(c), peaks);
}

PlainSettings SettingsOf(const MixRun& run) {
    return {MakePair(run.gainLeft, run.gainRight), Broadcast(run.volume), Broadcast(run.scale)};
}

template <SourceLayout kLayout>
void InterpolatedPlain(MixRun& run, const double* positions, int32_t first, int32_t n) {
    constexpr int32_t f = FrameBytes(kLayout);
    const PlainSettings s = SettingsOf(run);
    // Peaks start from the run's values and are written back at the end, so successive calls keep
    // one running maximum per side.
    Pair peaks = MakePair(run.peakLeft, run.peakRight);
    float* o = run.output + 2 * static_cast<size_t>(first);
    for (int32_t k = 0; k < n; ++k, o += 2) {
        // Truncation splits a position into a frame and a fraction. For 3.25 this gives frame 3
        // and weight (1 - cos(pi/4)) / 2, about 0.146, so frame 3 counts about 0.854 and frame 4
        // about 0.146. Frame i + 1 is always read, so the source must hold a frame after each
        // position.
        const int32_t i = static_cast<int32_t>(positions[k]);
        const double mu = CosineWeight(positions[k] - i);
        const uint8_t* p = run.source + static_cast<size_t>(i) * f;
        const Pair v =
            Add(Mul(LoadFrame<kLayout>(p), Broadcast(1.0 - mu)), Mul(LoadFrame<kLayout>(p + f), Broadcast(mu)));
        AddFrame(o, Contribution<kLayout>(v, s), peaks);
    }
    run.peakLeft = PairLeft(peaks);
    run.peakRight = PairRight(peaks);
}

template <SourceLayout kLayout>
void WholePlain(MixRun& run, int32_t sourceFirst, int32_t first, int32_t n) {
    constexpr int32_t f = FrameBytes(kLayout);
    const PlainSettings s = SettingsOf(run);
    Pair peaks = MakePair(run.peakLeft, run.peakRight);
    const uint8_t* p = run.source + static_cast<size_t>(sourceFirst) * f;
    float* o = run.output + 2 * static_cast<size_t>(first);
    // One source frame per output frame, starting at sourceFirst, with no interpolation.
    for (int32_t k = 0; k < n; ++k, p += f, o += 2) AddFrame(o, Contribution<kLayout>(LoadFrame<kLayout>(p), s), peaks);
    run.peakLeft = PairLeft(peaks);
    run.peakRight = PairRight(peaks);
}

void AddInterpolatedPlain(SourceLayout layout, MixRun& run, const double* positions, int32_t first, int32_t n) {
    WithLayout(layout, [&](auto l) { InterpolatedPlain<decltype(l)::value>(run, positions, first, n); });
}

void AddWholePlain(SourceLayout layout, MixRun& run, int32_t sourceFirst, int32_t first, int32_t n) {
    WithLayout(layout, [&](auto l) {
        // Float layouts get no instantiation here, so a call with one adds nothing.
        if constexpr (!IsFloat(decltype(l)::value)) WholePlain<decltype(l)::value>(run, sourceFirst, first, n);
    });
}

void CosineWeightsPlain(const double* fractions, double* weights, int32_t n) {
    for (int32_t k = 0; k < n; ++k) weights[k] = CosineWeight(fractions[k]);
}

void MasterVolumePlain(float* samples, size_t count, double master) {
    size_t k = 0;
#if defined(__SSE2__)
    const __m128d m = _mm_set1_pd(master);
    const __m128d lo = _mm_set1_pd(-1.0);
    const __m128d hi = _mm_set1_pd(1.0);
    for (; k + 2 <= count; k += 2) {
        float* p = samples + k;
        __m128d v = _mm_mul_pd(m, LoadOutput(p).v);
        // The ordered-compare mask is zero in a NaN lane, so the AND turns NaN into 0 before the
        // clamp to [-1, 1]. Example: master 0.5 on 3.0 gives 1.5, which is stored as 1.0.
        v = _mm_and_pd(v, _mm_cmpord_pd(v, v));
        v = _mm_min_pd(_mm_max_pd(v, lo), hi);
        StoreOutput(p, {v});
    }
#endif
    // Handles the samples left over, or all of them without SSE2. v == v is false only for NaN,
    // which becomes 0.
    for (; k < count; ++k) {
        const double v = master * samples[k];
        samples[k] = v > 1.0 ? 1.0f : v < -1.0 ? -1.0f : v == v ? static_cast<float>(v) : 0.0f;
    }
}

constexpr MixKernels kPlainKernels = {&AddInterpolatedPlain, &AddWholePlain, &CosineWeightsPlain, &MasterVolumePlain};

bool ProcessorRuns(InstructionSet set) {
#if defined(__x86_64__)
    // Initialises the processor feature data before __builtin_cpu_supports reads it.
    __builtin_cpu_init();
    switch (set) {
    case InstructionSet::kPlain: return true;
    case InstructionSet::kAvx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    // AVX-512 counts only when all four listed subsets are present, together with AVX2 and FMA.
    case InstructionSet::kAvx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
               __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }
    return false;
#else
    return set == InstructionSet::kPlain;
#endif
}

}  // namespace

// Expects a fraction in [0, 1], mapped to [0, pi]. The weight rises from 0 at fraction 0, through
// 0.5 at 0.5, to 1 at 1, with zero slope at both ends.
double CosineWeight(double fraction) { return (1.0 - CosineOfHalfTurn(fraction * 3.141592653589793)) * 0.5; }

bool Supports(InstructionSet set) {
    // As function-local statics, both probes run once, on the first call for any set; later calls
    // only read the stored results.
    static const bool avx2 = ProcessorRuns(InstructionSet::kAvx2);
    static const bool avx512 = ProcessorRuns(InstructionSet::kAvx512);
    switch (set) {
    case InstructionSet::kPlain: return true;
    case InstructionSet::kAvx2: return avx2;
    case InstructionSet::kAvx512: return avx512;
    }
    return false;
}

InstructionSet BestInstructionSet() {
    if (Supports(InstructionSet::kAvx512)) return InstructionSet::kAvx512;
    if (Supports(InstructionSet::kAvx2)) return InstructionSet::kAvx2;
    return InstructionSet::kPlain;
}

const MixKernels& KernelsFor(InstructionSet set) {
#if defined(__x86_64__)
    // A set the processor cannot run falls back to the plain table, and so does every set on
    // targets other than x86-64.
    if (Supports(set) && set == InstructionSet::kAvx512) return detail::kAvx512Kernels;
    if (Supports(set) && set == InstructionSet::kAvx2) return detail::kAvx2Kernels;
#endif
    (void)set;
    return kPlainKernels;
}

}  // namespace streammix
