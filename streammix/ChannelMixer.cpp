#include "ChannelMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "ChannelList.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kScale8 = 1.0 / 127.0;
constexpr double kScale16 = 1.0 / 32767.0;
// Silent bytes kept after the buffer: the next-frame read of the first frame
// of a new mixer (or of an empty refill) never leaves the allocation.
constexpr int32_t kPaddingBytes = 16;

inline int16_t ReadInt16(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

inline float ReadFloat(const uint8_t* p) {
    float value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// cos on [0, pi] for the cosine weight, with the classic kernels on
// [-pi/4, pi/4]: within one unit in the last place of std::cos.
constexpr double kSin1 = -1.66666666666666324348e-01, kSin2 = 8.33333333332248946124e-03,
                 kSin3 = -1.98412698298579493134e-04, kSin4 = 2.75573137070700676789e-06,
                 kSin5 = -2.50507602534068634195e-08, kSin6 = 1.58969099521155010221e-10;
constexpr double kCos1 = 4.16666666666666019037e-02, kCos2 = -1.38888888888741095749e-03,
                 kCos3 = 2.48015872894767294178e-05, kCos4 = -2.75573143513906633035e-07,
                 kCos5 = 2.08757232129817482790e-09, kCos6 = -1.13596475577881948265e-11;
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
    return w + (((1.0 - w) - hz) + z * r);
}

// cos(x) for x in [0, pi].
inline double CosineOfHalfTurn(double x) {
    if (x < 0.7853981633974483) return KernelCos(x);
    if (x < 2.356194490192345) return KernelSin((kPiOver2Hi - x) + kPiOver2Lo);
    return -KernelCos((kPiHi - x) + kPiLo);
}


// The cosine weights of `count` fractions, side by side where the processor
// allows; each equals ChannelMixer::CosineWeight of its fraction exactly
// (the same operations on each lane, no fused multiply-add).
void CosineWeightsPlain(const double* fraction, double* weight, int32_t count) {
    for (int32_t k = 0; k < count; ++k) weight[k] = ChannelMixer::CosineWeight(fraction[k]);
}

#if defined(__x86_64__) || defined(__i386__)
#define STREAMMIX_HAVE_AVX2_WEIGHTS 1
#define STREAMMIX_AVX2 __attribute__((target("avx2"), always_inline)) inline
STREAMMIX_AVX2 __m256d KernelCos4(__m256d x) {
    const __m256d z = _mm256_mul_pd(x, x);
    __m256d r = _mm256_add_pd(_mm256_set1_pd(kCos5), _mm256_mul_pd(z, _mm256_set1_pd(kCos6)));
    r = _mm256_add_pd(_mm256_set1_pd(kCos4), _mm256_mul_pd(z, r));
    r = _mm256_add_pd(_mm256_set1_pd(kCos3), _mm256_mul_pd(z, r));
    r = _mm256_add_pd(_mm256_set1_pd(kCos2), _mm256_mul_pd(z, r));
    r = _mm256_add_pd(_mm256_set1_pd(kCos1), _mm256_mul_pd(z, r));
    r = _mm256_mul_pd(z, r);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d hz = _mm256_mul_pd(_mm256_set1_pd(0.5), z);
    const __m256d w = _mm256_sub_pd(one, hz);
    return _mm256_add_pd(w, _mm256_add_pd(_mm256_sub_pd(_mm256_sub_pd(one, w), hz), _mm256_mul_pd(z, r)));
}

STREAMMIX_AVX2 __m256d KernelSin4(__m256d x) {
    const __m256d z = _mm256_mul_pd(x, x);
    __m256d r = _mm256_add_pd(_mm256_set1_pd(kSin5), _mm256_mul_pd(z, _mm256_set1_pd(kSin6)));
    r = _mm256_add_pd(_mm256_set1_pd(kSin4), _mm256_mul_pd(z, r));
    r = _mm256_add_pd(_mm256_set1_pd(kSin3), _mm256_mul_pd(z, r));
    r = _mm256_add_pd(_mm256_set1_pd(kSin2), _mm256_mul_pd(z, r));
    const __m256d t = _mm256_add_pd(_mm256_set1_pd(kSin1), _mm256_mul_pd(z, r));
    return _mm256_add_pd(x, _mm256_mul_pd(_mm256_mul_pd(z, x), t));
}

__attribute__((target("avx2"))) void CosineWeightsAvx2(const double* fraction, double* weight, int32_t count) {
    const __m256d pi = _mm256_set1_pd(kPi);
    const __m256d quarter = _mm256_set1_pd(0.7853981633974483);
    const __m256d threeQuarters = _mm256_set1_pd(2.356194490192345);
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d half = _mm256_set1_pd(0.5);
    int32_t k = 0;
    for (; k + 4 <= count; k += 4) {
        const __m256d x = _mm256_mul_pd(_mm256_loadu_pd(fraction + k), pi);
        const __m256d inA = _mm256_cmp_pd(x, quarter, _CMP_LT_OQ);
        const __m256d inB = _mm256_andnot_pd(inA, _mm256_cmp_pd(x, threeQuarters, _CMP_LT_OQ));
        const __m256d inC = _mm256_andnot_pd(_mm256_or_pd(inA, inB), _mm256_castsi256_pd(_mm256_set1_epi64x(-1)));
        const __m256d towardPi = _mm256_add_pd(_mm256_sub_pd(_mm256_set1_pd(kPiHi), x), _mm256_set1_pd(kPiLo));
        __m256d c = KernelCos4(_mm256_blendv_pd(towardPi, x, inA));
        c = _mm256_xor_pd(c, _mm256_and_pd(inC, sign));
        const __m256d s = KernelSin4(
            _mm256_add_pd(_mm256_sub_pd(_mm256_set1_pd(kPiOver2Hi), x), _mm256_set1_pd(kPiOver2Lo)));
        c = _mm256_blendv_pd(c, s, inB);
        _mm256_storeu_pd(weight + k, _mm256_mul_pd(_mm256_sub_pd(one, c), half));
    }
    CosineWeightsPlain(fraction + k, weight + k, count - k);
}
#endif

void CosineWeights(const double* fraction, double* weight, int32_t count) {
#if defined(STREAMMIX_HAVE_AVX2_WEIGHTS)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        CosineWeightsAvx2(fraction, weight, count);
        return;
    }
#endif
    CosineWeightsPlain(fraction, weight, count);
}

// Two doubles, left and right, worked on together. The operations are the
// plain IEEE ones, so the results equal the same formula on each side.
#if defined(__SSE2__)
struct Pair {
    __m128d v;
};
inline Pair MakePair(double left, double right) { return {_mm_set_pd(right, left)}; }
inline Pair Broadcast(double value) { return {_mm_set1_pd(value)}; }
inline Pair Add(Pair a, Pair b) { return {_mm_add_pd(a.v, b.v)}; }
inline Pair Mul(Pair a, Pair b) { return {_mm_mul_pd(a.v, b.v)}; }
inline Pair Abs(Pair a) { return {_mm_andnot_pd(_mm_set1_pd(-0.0), a.v)}; }
// The larger of a candidate and a peak; a NaN candidate leaves the peak.
inline Pair Max(Pair candidate, Pair peak) { return {_mm_max_pd(candidate.v, peak.v)}; }
inline double PairLeft(Pair a) { return _mm_cvtsd_f64(a.v); }
inline double PairRight(Pair a) { return _mm_cvtsd_f64(_mm_unpackhi_pd(a.v, a.v)); }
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

// One mono sample as a double: 8-bit centred on 128, 16-bit, or float.
template <int kBits>
inline double LoadSample(const uint8_t* p) {
    if constexpr (kBits == 8) return static_cast<double>(p[0]) - 128.0;
    else if constexpr (kBits == 16) return ReadInt16(p);
    else return ReadFloat(p);
}

// One stereo frame (left, right) as doubles.
template <int kBits>
inline Pair LoadFrame(const uint8_t* p) {
    if constexpr (kBits == 8) return MakePair(LoadSample<8>(p), LoadSample<8>(p + 1));
    else if constexpr (kBits == 16) return MakePair(ReadInt16(p), ReadInt16(p + 2));
    else return MakePair(ReadFloat(p), ReadFloat(p + 4));
}

}  // namespace

ChannelMixer::ChannelMixer(int32_t outChannels, int32_t outBits, int32_t outRate)
    : bufferBytes(outChannels * (outBits / 8) * 128),
      outputChannels(outChannels),
      outputBits(outBits),
      outputRate(outRate) {
    if (bufferBytes < 0) bufferBytes = 0;
    buffer = new uint8_t[static_cast<size_t>(bufferBytes) + kPaddingBytes]();
}

ChannelMixer::~ChannelMixer() { delete[] buffer; }

int32_t ChannelMixer::FrameBytes() const { return (sourceBits / 8) * sourceChannels; }

bool ChannelMixer::Inert() const {
    const int32_t f = FrameBytes();
    return f <= 0 || f > bufferBytes / 2;
}

uint8_t ChannelMixer::SilenceByte() const { return sourceBits == 8 ? 0x80 : 0x00; }

void ChannelMixer::ClearInput(int32_t from) {
    if (from < 0 || from > bufferBytes) return;
    std::memset(buffer + from, SilenceByte(), static_cast<size_t>(bufferBytes - from) + kPaddingBytes);
}

void ChannelMixer::SetSource(int32_t channels, int32_t bits, int32_t rate) {
    const bool newLayout = channels != sourceChannels || bits != sourceBits;
    sourceChannels = channels;
    sourceBits = bits;
    sourceRate = rate;
    if (newLayout) {
        ClearInput(0);
        carryBytes = 0;
        framesAvailable = 0;
        readPosition = 0.0;
    }
}

void ChannelMixer::SetOutput(float* out, int32_t bytes) {
    output = out;
    const int32_t sampleBytes = outputBits / 8;
    outputFrames = (sampleBytes > 0 && outputChannels > 0 && bytes > 0) ? bytes / sampleBytes / outputChannels : 0;
    done = 0;
    framesWritten = 0;
    peakLeft = 0.0;
    peakRight = 0.0;
    starvedRefillAsked_ = 0;
}

int32_t ChannelMixer::Pump() {
    if (Inert()) return done == 1 ? 0 : FinishBlock();
    if (readPosition > framesAvailable) return 1;
    if (done == 1) return 0;
    return Mix();
}

void ChannelMixer::InputReady(int32_t bytes) {
    const int32_t f = FrameBytes();
    if (f <= 0) return;
    const int32_t room = bufferBytes - carryBytes;
    if (bytes < 0) bytes = 0;
    if (bytes > room) bytes = room;
    framesAvailable = (bytes + carryBytes) / f;
    if (step < 0.0) readPosition = framesAvailable - 2;
}

void ChannelMixer::SetPan(double pan) {
    if (pan < 0.0) {
        gainLeft = 1.0;
        gainRight = 1.0 - std::fabs(pan);
    } else if (pan > 0.0) {
        gainLeft = 1.0 - pan;
        gainRight = 1.0;
    } else {
        gainLeft = 1.0;
        gainRight = 1.0;
    }
}

double ChannelMixer::CosineInterpolate(double a, double b, double x) {
    const double f = x - std::trunc(x);
    const double mu = (1.0 - std::cos(f * kPi)) * 0.5;
    return a * (1.0 - mu) + b * mu;
}

double ChannelMixer::CosineInterpolate8(double a, double b, double x) {
    const double mu = (1.0 - std::cos(x * kPi)) * 0.5;
    return (a - 128.0) * (1.0 - mu) + (b - 128.0) * mu;
}

double ChannelMixer::CosineWeight(double fraction) { return (1.0 - CosineOfHalfTurn(fraction * kPi)) * 0.5; }

double ChannelMixer::ComputeStep(double adjuster, double rateNow) const {
    const double ratio = sourceRate / outputRate;
    const double s = playing == 1 ? ratio * (rateNow + adjuster) : ratio * adjuster;
    return std::isfinite(s) ? s : 0.0;
}

void ChannelMixer::Carry() {
    const int32_t f = FrameBytes();
    if (readPosition >= 0.0 && readPosition < framesAvailable) {
        // The frame the position reached: after a full refill the buffer's
        // final frame; after a short one the last frame delivered, so that
        // it is heard and a short read in mid-stream leaves no gap.
        const int32_t reached = static_cast<int32_t>(readPosition);
        std::memmove(buffer, buffer + static_cast<size_t>(reached) * f, static_cast<size_t>(f));
    } else if (static_cast<int64_t>(framesAvailable) * f + f > bufferBytes) {
        // Past the end of a full buffer (a step above 1): its final frame.
        std::memmove(buffer, buffer + bufferBytes - f, static_cast<size_t>(f));
    } else {
        // Past everything a short refill delivered, or before the buffer
        // (MixInt16 stepping backwards from an empty one): silence.
        std::memset(buffer, SilenceByte(), static_cast<size_t>(f));
    }
    carryBytes = f;
    readPosition -= std::trunc(readPosition);
}

int32_t ChannelMixer::FinishBlock() {
    const double master = StreamMix_GetMasterVolume();
    auto settle = [master](double& peak, streammix::Relaxed<double>& meter) {
        double p = peak * master;
        if (p > 1.0) p = 1.0;
        else if (p < -1.0) p = -1.0;
        else if (p != p) p = 0.0;
        peak = p;
        const double m = meter;
        meter = p > m ? p : m + (p - m) * 0.25;
    };
    settle(peakLeft, meterLeft);
    settle(peakRight, meterRight);
    done = 1;
    return 0;
}

int32_t ChannelMixer::Mix() {
    const double rateNow = rate;
    double adjuster = rateAdjuster;
    step = ComputeStep(adjuster, rateNow);

    if (framesWritten < outputFrames && readPosition < 0.0) {
        // Reverse play ran out of input.
        if (step > 0.0) {
            readPosition = 0.0;
        } else if (step < 0.0 && starvedRefillAsked_ == 0) {
            starvedRefillAsked_ = 1;
            return 1;
        }
    }
    if (framesWritten >= outputFrames || readPosition < 0.0) return FinishBlock();

    switch (sourceChannels * 100 + sourceBits) {
    case 108: return MixFrames<SourceKind::kMono8>(adjuster, rateNow);
    case 116: return MixFrames<SourceKind::kMono16>(adjuster, rateNow);
    case 132: return MixFrames<SourceKind::kMonoFloat>(adjuster, rateNow);
    case 208: return MixFrames<SourceKind::kStereo8>(adjuster, rateNow);
    case 216: return MixFrames<SourceKind::kStereo16>(adjuster, rateNow);
    case 232: return MixFrames<SourceKind::kStereoFloat>(adjuster, rateNow);
    default: return MixFrames<SourceKind::kSilent>(adjuster, rateNow);
    }
}

// The per-frame loop for one source layout. Volume, gains and rate are read
// once per call; the frames it produces are exactly those of the plain
// formula: per frame i = trunc(position), fraction f, decay, interpolate,
// add, advance, test the end of input.
template <ChannelMixer::SourceKind kKind>
int32_t ChannelMixer::MixFrames(double adjuster, double rateNow) {
    constexpr bool kStereo = kKind == SourceKind::kStereo8 || kKind == SourceKind::kStereo16 ||
                             kKind == SourceKind::kStereoFloat;
    constexpr bool kEight = kKind == SourceKind::kMono8 || kKind == SourceKind::kStereo8;
    constexpr bool kFloat = kKind == SourceKind::kMonoFloat || kKind == SourceKind::kStereoFloat;
    constexpr double kScale = kEight ? kScale8 : kFloat ? 1.0 : kScale16;
    constexpr int kBits = kEight ? 8 : kFloat ? 32 : 16;

    const double vol = volume;
    const Pair gains = MakePair(gainLeft, gainRight);
    const double available = framesAvailable;
    const int32_t total = outputFrames;
    const int32_t interval = decayInterval;
    const int32_t f = FrameBytes();
    const uint8_t* const buf = buffer;
    float* const out = output;

    double pos = readPosition;
    double st = step;
    int32_t written = framesWritten;
    int32_t counter = decayCounter;
    Pair peaks = MakePair(peakLeft, peakRight);
    int32_t result = 0;

    for (;;) {
        const int32_t i = static_cast<int32_t>(pos);
        const double frac = pos - i;

        if constexpr (!kFloat && kKind != SourceKind::kSilent) {
            // Whole positions at a step of exactly 1: every frame of the run
            // reads one source frame at a fraction of 0, and nothing (decay,
            // end of input, end of block) happens before its last frame, so
            // the run needs no per-frame tests. Integer positions stay exact.
            if (st == 1.0 && frac == 0.0) {
                int32_t n = std::min(total - written, interval - counter);
                n = std::min(n, static_cast<int32_t>(available) - 2 - i);
                if (n > 0) {
                    const uint8_t* p = buf + static_cast<size_t>(i) * f;
                    float* o = out + 2 * static_cast<size_t>(written);
                    for (int32_t k = 0; k < n; ++k, p += f, o += 2) {
                        Pair c;
                        if constexpr (kStereo) {
                            c = Mul(Mul(Mul(LoadFrame<kBits>(p), gains), Broadcast(vol)), Broadcast(kScale));
                        } else {
                            c = Mul(Broadcast(LoadSample<kBits>(p) * vol * kScale), gains);
                        }
                        StoreOutput(o, Add(LoadOutput(o), c));
                        peaks = Max(Abs(c), peaks);
                    }
                    written += n;
                    counter += n;
                    pos += n;
                    if (written >= total) break;
                    continue;
                }
            }
        }

        // The general path, in batches: first the positions of up to
        // kBatch frames (with the decay and the end-of-input tests, exactly
        // as frame by frame), then their cosine weights together, then the
        // samples. The weights of a batch do not depend on each other, so
        // they are computed side by side.
        constexpr int32_t kBatch = 64;
        int32_t index[kBatch];
        double fraction[kBatch];
        double weight[kBatch];
        int32_t n = 0;
        const int32_t first = written;
        bool fractional = false;
        for (;;) {
            const int32_t at = static_cast<int32_t>(pos);
            const double fr = pos - at;
            if (counter == interval) {
                counter = 0;
                adjuster *= 0.9;
                st = ComputeStep(adjuster, rateNow);
            } else {
                ++counter;
            }
            index[n] = at;
            fraction[n] = fr;
            fractional |= fr != 0.0;
            ++n;
            ++written;
            pos += st;
            if (st > 0.0) {
                if (pos + 1.0 >= available) {
                    result = 1;
                    break;
                }
            } else if (st < 0.0) {
                if (pos < 1.0) {
                    result = 2;
                    break;
                }
            }
            if (written >= total || pos < 0.0) {
                result = 3;
                break;
            }
            if (n == kBatch) break;
            // Back to the straight run once positions are whole at step 1.
            if (!kFloat && st == 1.0 && pos == static_cast<int32_t>(pos)) break;
        }

        if constexpr (kKind != SourceKind::kSilent) {
            // Integer samples are finite, so at a fraction of 0 the formula
            // a * (1 - 0) + b * 0 is exactly a: a batch of whole positions
            // needs neither weights nor the second frame.
            const bool interpolate = kFloat || fractional;
            if (interpolate) CosineWeights(fraction, weight, n);
            float* o = out + 2 * static_cast<size_t>(first);
            for (int32_t k = 0; k < n; ++k, o += 2) {
                const uint8_t* const p = buf + static_cast<size_t>(index[k]) * f;
                Pair c;
                if constexpr (kStereo) {
                    Pair v = LoadFrame<kBits>(p);
                    if (interpolate) {
                        const double mu = weight[k];
                        v = Add(Mul(v, Broadcast(1.0 - mu)), Mul(LoadFrame<kBits>(p + f), Broadcast(mu)));
                    }
                    c = Mul(Mul(Mul(v, gains), Broadcast(vol)), Broadcast(kScale));
                } else {
                    double v = LoadSample<kBits>(p);
                    if (interpolate) {
                        const double mu = weight[k];
                        v = v * (1.0 - mu) + LoadSample<kBits>(p + f) * mu;
                    }
                    c = Mul(Broadcast(v * vol * kScale), gains);
                }
                StoreOutput(o, Add(LoadOutput(o), c));
                peaks = Max(Abs(c), peaks);
            }
        }
        if (result != 0) break;
    }

    readPosition = pos;
    step = st;
    framesWritten = written;
    decayCounter = counter;
    peakLeft = PairLeft(peaks);
    peakRight = PairRight(peaks);
    rateAdjuster = adjuster;
    if (result == 1) {
        Carry();
        return 1;
    }
    if (result == 2) return 1;
    return FinishBlock();
}

int32_t ChannelMixer::MixInt16() {
    if (Inert()) {
        done = 1;
        return 0;
    }
    if (readPosition > framesAvailable) return 1;
    if (done == 1) return 0;
    const double s = sourceRate / outputRate * rate;
    const double stepHere = std::isfinite(s) ? s : 0.0;
    const int32_t f = FrameBytes();
    const int32_t bits = sourceBits;
    const int32_t chans = sourceChannels;
    const double vol = volume;
    const double gl = gainLeft;
    const double gr = gainRight;
    int16_t* out = reinterpret_cast<int16_t*>(output);
    auto add = [](int16_t& o, double c) {
        double v = std::trunc(static_cast<double>(o) + c);
        if (!(v >= -32768.0)) v = v != v ? o : -32768.0;
        if (v > 32767.0) v = 32767.0;
        o = static_cast<int16_t>(v);
    };
    auto sample = [&](const uint8_t* p, int32_t index) -> double {
        if (bits == 8) return static_cast<int8_t>(p[index]);
        if (bits == 16) return ReadInt16(p + 2 * index);
        return ReadFloat(p + 4 * index);
    };
    const double scale = bits == 8 ? 255.0 : bits == 16 ? 1.0 : 32767.0;
    const bool supported = (bits == 8 || bits == 16 || bits == 32) && (chans == 1 || chans == 2);
    while (framesWritten < outputFrames && readPosition >= 0.0) {
        const double pos = readPosition;
        const int32_t i = static_cast<int32_t>(pos);
        int16_t* o = out + 2 * static_cast<size_t>(framesWritten);
        if (supported) {
            const uint8_t* p = buffer + static_cast<size_t>(i) * f;
            if (chans == 1) {
                const double c = CosineInterpolate(sample(p, 0), sample(p, 1), pos) * vol * scale;
                add(o[0], c * gl);
                add(o[1], c * gr);
            } else {
                add(o[0], CosineInterpolate(sample(p, 0), sample(p, 2), pos) * gl * vol * scale);
                add(o[1], CosineInterpolate(sample(p, 1), sample(p, 3), pos) * gr * vol * scale);
            }
        }
        ++framesWritten;
        readPosition = pos + stepHere;
        if (readPosition + 1.0 >= framesAvailable) {
            Carry();
            return 1;
        }
    }
    done = 1;
    return 0;
}
