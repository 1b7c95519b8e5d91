#include "FftCore.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
// GCC 12's AVX-512 conversions start from an undefined register it then warns about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#endif

namespace fft_tool {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

// A twiddle (wr, wi) and the step that turns it by theta:
// wpr = -2 sin^2(theta/2), wpi = sin(theta).
struct Rotation {
    Rotation(double theta, double wr0, double wi0) : wr(wr0), wi(wi0) {
        const double half = std::sin(0.5 * theta);
        wpr = -2.0 * half * half;
        wpi = std::sin(theta);
    }
    void Advance() {
        const double wrOld = wr;
        wr = wr * wpr - wi * wpi + wr;
        wi = wi * wpr + wrOld * wpi + wi;
    }
    double wr, wi, wpr, wpi;
};

// The twiddles of a butterfly pass, in blocks of four: block b holds twiddles
// 4b..4b+3 as 16 doubles, first wr twice each (wr0 wr0 wr1 wr1 ...), then wi
// negated and plain (-wi0 wi0 -wi1 wi1 ...), so that lane by lane
// (tr, ti) = wr (br, bi) + (-wi bi, wi br), which rounds as wr br - wi bi and
// wr bi + wi br. A pass of fewer than four twiddles uses the first lanes.
constexpr int64_t kBlockTwiddles = 4;
constexpr int64_t kBlockDoubles = 16;

int64_t BlocksFor(int64_t twiddles) {
    return (twiddles + kBlockTwiddles - 1) / kBlockTwiddles;
}

// Writes the next `count` twiddles of `rotation` into blocks from `out`.
void FillBlocks(Rotation& rotation, double* out, int64_t count) {
    for (int64_t k = 0; k < count; ++k) {
        double* block = out + (k / kBlockTwiddles) * kBlockDoubles;
        const int64_t lane = 2 * (k % kBlockTwiddles);
        block[lane] = block[lane + 1] = rotation.wr;
        block[8 + lane] = -rotation.wi;
        block[8 + lane + 1] = rotation.wi;
        rotation.Advance();
    }
}

// Lengths up to this many complex values keep their twiddles and bit
// reversal between calls (the default transform size, 16384 real values, runs
// four1 at 8192); longer ones make twiddles pass by pass, a chunk at a time.
constexpr int64_t kCachedComplex = 8192;
constexpr int64_t kChunkTwiddles = 256;
// Floats of data whose passes run together while they stay in cache.
constexpr int64_t kCacheBlockFloats = 2048;

// Every pass of an nn-point four1 in one direction, pass after pass.
struct Four1Twiddles {
    int64_t nn = 0;  // 0: not made yet
    double blocks[(kCachedComplex / kBlockTwiddles + 2) * kBlockDoubles];
};

const double* CachedFour1Twiddles(int64_t nn, int32_t isign) {
    if (nn > kCachedComplex) return nullptr;
    static Four1Twiddles tables[2];
    Four1Twiddles& table = tables[isign > 0 ? 0 : 1];
    if (table.nn != nn) {
        double* out = table.blocks;
        for (int64_t mmax = 2; 2 * nn > mmax; mmax *= 2) {
            Rotation rotation(kTwoPi / (isign * mmax), 1.0, 0.0);
            FillBlocks(rotation, out, mmax / 2);
            out += BlocksFor(mmax / 2) * kBlockDoubles;
        }
        table.nn = nn;
    }
    return table.blocks;
}

// realft's twiddles for n complex values in one direction, (wr, wi) for i = 2..n/2.
struct RealftTwiddles {
    int64_t n = 0;
    double w[kCachedComplex];
};

const double* CachedRealftTwiddles(int64_t n, int32_t isign, const Rotation& start) {
    if (n > kCachedComplex) return nullptr;
    static RealftTwiddles tables[2];
    RealftTwiddles& table = tables[isign > 0 ? 0 : 1];
    if (table.n != n) {
        Rotation rotation = start;
        for (int64_t i = 2; i <= n / 2; ++i) {
            table.w[2 * (i - 2)] = rotation.wr;
            table.w[2 * (i - 2) + 1] = rotation.wi;
            rotation.Advance();
        }
        table.n = n;
    }
    return table.w;
}

// Runs the bit reversal's index walk over N floats (d counted from 0),
// calling swap(i, j) with the complex indices of each pair that trades places.
template <typename Swap>
void WalkBitReversal(int64_t N, Swap swap) {
    int64_t j = 1;
    for (int64_t i = 1; i < N; i += 2) {
        if (j > i) swap((i - 1) / 2, (j - 1) / 2);
        int64_t h = N / 2;
        while (h >= 2 && j > h) {
            j -= h;
            h /= 2;
        }
        j += h;
    }
}

// Complex values move as 8-byte units, bit for bit.
uint64_t LoadComplex(const float* at) {
    uint64_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void StoreComplex(float* at, uint64_t value) {
    std::memcpy(at, &value, sizeof value);
}

// Puts complex value k at the bit-reversed index of k. Cached lengths gather
// through a table into scratch and copy back; longer ones swap in place.
void BitReverse(float* d, int64_t nn) {
    if (nn > kCachedComplex) {
        WalkBitReversal(2 * nn, [d](int64_t i, int64_t j) {
            const uint64_t a = LoadComplex(d + 2 * i);
            StoreComplex(d + 2 * i, LoadComplex(d + 2 * j));
            StoreComplex(d + 2 * j, a);
        });
        return;
    }
    static int64_t tableLength = 0;
    static uint16_t source[kCachedComplex];  // the index whose value lands at k
    static uint64_t scratch[kCachedComplex];
    if (tableLength != nn) {
        for (int64_t k = 0; k < nn; ++k) source[k] = static_cast<uint16_t>(k);
        WalkBitReversal(2 * nn, [](int64_t i, int64_t j) { std::swap(source[i], source[j]); });
        tableLength = nn;
    }
    for (int64_t k = 0; k < nn; ++k) scratch[k] = LoadComplex(d + 2 * source[k]);
    std::memcpy(d, scratch, static_cast<size_t>(nn) * sizeof scratch[0]);
}

// The butterfly on a = d_i, b = d_j: t = w b, rounded to float; b = a - t, a += t.
inline void Butterfly(float* a, float* b, double wr, double wi) {
    const float tr = static_cast<float>(wr * b[0] - wi * b[1]);
    const float ti = static_cast<float>(wr * b[1] + wi * b[0]);
    b[0] = a[0] - tr;
    b[1] = a[1] - ti;
    a[0] += tr;
    a[1] += ti;
}

// One pass of span mmax (floats) over d, N floats, for the `count` twiddles
// in `blocks` from twiddle number k0 of the pass. Each butterfly of a pass
// touches its own two values, so the order of the loops changes nothing.
void PassPlain(float* d, int64_t N, int64_t mmax, int64_t k0, const double* blocks, int64_t count) {
    for (int64_t g = 0; g < N; g += 2 * mmax) {
        float* a = d + g + 2 * k0;
        float* b = a + mmax;
        for (int64_t k = 0; k < count; ++k) {
            const double* block = blocks + (k / kBlockTwiddles) * kBlockDoubles;
            const int64_t lane = 2 * (k % kBlockTwiddles);
            Butterfly(a + 2 * k, b + 2 * k, block[lane], block[8 + lane + 1]);
        }
    }
}

#if defined(__x86_64__)

#define FFT_AVX512 __attribute__((target("avx512f")))

bool HasAvx512() {
    static const bool has = __builtin_cpu_supports("avx512f");
    return has;
}

// t = w b for four complex values b, with the lanes of one twiddle block.
FFT_AVX512 inline __m256 Twiddled(__m256 b, const double* block) {
    const __m512d wide = _mm512_cvtps_pd(b);
    const __m512d swapped = _mm512_permute_pd(wide, 0x55);
    const __m512d t = _mm512_add_pd(_mm512_mul_pd(_mm512_loadu_pd(block), wide),
                                    _mm512_mul_pd(_mm512_loadu_pd(block + 8), swapped));
    return _mm512_cvtpd_ps(t);
}

// The passes of span 2, 4 and 8 keep their butterflies inside aligned runs
// of 16 floats, so the three run together on each run, in two registers:
// y0 holds floats 0-7 of the run, y1 floats 8-15.

// Span 2, one twiddle: four groups [a b]; the a's are the even 64-bit lanes
// of the two registers, the b's the odd ones.
FFT_AVX512 inline void Span2(__m256& y0, __m256& y1, const double* lanes) {
    const __m256d low = _mm256_castps_pd(y0);
    const __m256d high = _mm256_castps_pd(y1);
    const __m256 a = _mm256_castpd_ps(_mm256_unpacklo_pd(low, high));
    const __m256 t = Twiddled(_mm256_castpd_ps(_mm256_unpackhi_pd(low, high)), lanes);
    const __m256d sum = _mm256_castps_pd(_mm256_add_ps(a, t));
    const __m256d difference = _mm256_castps_pd(_mm256_sub_ps(a, t));
    y0 = _mm256_castpd_ps(_mm256_unpacklo_pd(sum, difference));
    y1 = _mm256_castpd_ps(_mm256_unpackhi_pd(sum, difference));
}

// Span 4, two twiddles: two groups [a0 a1 b0 b1]; the a's are the low
// 128-bit halves of the two registers, the b's the high ones.
FFT_AVX512 inline void Span4(__m256& y0, __m256& y1, const double* lanes) {
    const __m256 a = _mm256_permute2f128_ps(y0, y1, 0x20);
    const __m256 t = Twiddled(_mm256_permute2f128_ps(y0, y1, 0x31), lanes);
    const __m256 sum = _mm256_add_ps(a, t);
    const __m256 difference = _mm256_sub_ps(a, t);
    y0 = _mm256_permute2f128_ps(sum, difference, 0x20);
    y1 = _mm256_permute2f128_ps(sum, difference, 0x31);
}

// Span 8, four twiddles: one group, a = y0 and b = y1.
FFT_AVX512 inline void Span8(__m256& y0, __m256& y1, const double* block) {
    const __m256 t = Twiddled(y1, block);
    y1 = _mm256_sub_ps(y0, t);
    y0 = _mm256_add_ps(y0, t);
}

// FirstPasses over N floats, a multiple of 16.
FFT_AVX512 void FirstPassesAvx512(float* d, int64_t N, const double* first) {
    // The span-2 and span-4 twiddles repeated for each group a register holds.
    double lanes2[kBlockDoubles];
    double lanes4[kBlockDoubles];
    const double* span4 = first + kBlockDoubles;
    for (int64_t l = 0; l < 8; l += 2) {
        lanes2[l] = lanes2[l + 1] = first[0];
        lanes2[8 + l] = first[8];
        lanes2[8 + l + 1] = first[9];
        lanes4[l / 2] = lanes4[4 + l / 2] = span4[l / 2];
        lanes4[8 + l / 2] = lanes4[12 + l / 2] = span4[8 + l / 2];
    }
    const double* span8 = first + 2 * kBlockDoubles;
    for (int64_t g = 0; g < N; g += 16) {
        __m256 y0 = _mm256_loadu_ps(d + g);
        __m256 y1 = _mm256_loadu_ps(d + g + 8);
        Span2(y0, y1, lanes2);
        Span4(y0, y1, lanes4);
        Span8(y0, y1, span8);
        _mm256_storeu_ps(d + g, y0);
        _mm256_storeu_ps(d + g + 8, y1);
    }
}

// PassPlain four butterflies at a time, for a span of 16 or more (count a
// multiple of four).
FFT_AVX512 void PassAvx512(float* d, int64_t N, int64_t mmax, int64_t k0, const double* blocks, int64_t count) {
    for (int64_t g = 0; g < N; g += 2 * mmax) {
        float* a = d + g + 2 * k0;
        float* b = a + mmax;
#pragma GCC unroll 4
        for (int64_t k = 0; k < count; k += kBlockTwiddles) {
            const __m256 av = _mm256_loadu_ps(a + 2 * k);
            const __m256 t = Twiddled(_mm256_loadu_ps(b + 2 * k), blocks + (k / kBlockTwiddles) * kBlockDoubles);
            _mm256_storeu_ps(b + 2 * k, _mm256_sub_ps(av, t));
            _mm256_storeu_ps(a + 2 * k, _mm256_add_ps(av, t));
        }
    }
}

#endif

// Spans below this run together, through FirstPasses.
constexpr int64_t kFirstPassesEnd = 16;

// The passes of span 2, 4 and 8 that N floats have, their twiddles one block
// each from `first`.
void FirstPasses(float* d, int64_t N, const double* first) {
#if defined(__x86_64__)
    if (N >= 16 && HasAvx512()) {
        FirstPassesAvx512(d, N, first);
        return;
    }
#endif
    for (int64_t mmax = 2; mmax < kFirstPassesEnd && N > mmax; mmax *= 2, first += kBlockDoubles) {
        PassPlain(d, N, mmax, 0, first, mmax / 2);
    }
}

// One pass of span 16 or more.
void Pass(float* d, int64_t N, int64_t mmax, int64_t k0, const double* blocks, int64_t count) {
#if defined(__x86_64__)
    if (HasAvx512()) {
        PassAvx512(d, N, mmax, k0, blocks, count);
        return;
    }
#endif
    PassPlain(d, N, mmax, k0, blocks, count);
}

// realft's step for bin i - 1 (2 <= i <= n/2) at d[2i-2], d[2i-1] and its
// mirror at d[2n+2-2i], d[2n+3-2i], with the twiddle (wr, wi).
constexpr float kC1 = 0.5f;

inline void MirrorPair(float* d, int64_t n, int64_t i, float c2, double wr, double wi) {
    const int64_t i1 = 2 * i - 2;
    const int64_t i2 = i1 + 1;
    const int64_t i3 = 2 * n + 2 - 2 * i;
    const int64_t i4 = i3 + 1;
    const float h1r = kC1 * (d[i1] + d[i3]);
    const float h1i = kC1 * (d[i2] - d[i4]);
    const float h2r = -c2 * (d[i2] + d[i4]);
    const float h2i = c2 * (d[i1] - d[i3]);
    d[i1] = static_cast<float>(h1r + wr * h2r - wi * h2i);
    d[i2] = static_cast<float>(h1i + wr * h2i + wi * h2r);
    d[i3] = static_cast<float>(h1r - wr * h2r + wi * h2i);
    d[i4] = static_cast<float>(-h1i + wr * h2i + wi * h2r);
}

void MirrorPairsPlain(float* d, int64_t n, int64_t from, float c2, const double* w) {
    for (int64_t i = from; i <= n / 2; ++i) MirrorPair(d, n, i, c2, w[2 * (i - 2)], w[2 * (i - 2) + 1]);
}

#if defined(__x86_64__)

// MirrorPair for i .. i+3 at once (i + 3 <= n/2): the four front pairs are
// contiguous, the four mirrors too, in reverse order. Lanes hold (re, im).
FFT_AVX512 void MirrorPairsAvx512(float* d, int64_t n, float c2, const double* w) {
    const __m256 half = _mm256_set1_ps(kC1);
    const __m256 c2Lanes = _mm256_setr_ps(-c2, c2, -c2, c2, -c2, c2, -c2, c2);  // multiplies (s.im, d.re)
    const __m512i negateIm = _mm512_set4_epi64(INT64_MIN, 0, INT64_MIN, 0);  // the sign bits of the im lanes
    int64_t i = 2;
    for (; i + 3 <= n / 2; i += 4) {
        float* front = d + 2 * i - 2;
        float* back = d + 2 * n - 4 - 2 * i;
        const __m256 f = _mm256_loadu_ps(front);
        const __m256 b = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_loadu_ps(back)), 0x1B));
        const __m256 sum = _mm256_add_ps(f, b);
        const __m256 difference = _mm256_sub_ps(f, b);
        // h1 = c1 (f.re + b.re, f.im - b.im); h2 = (-c2 (f.im + b.im), c2 (f.re - b.re)).
        const __m256 h1 = _mm256_mul_ps(half, _mm256_blend_ps(sum, difference, 0xAA));
        const __m256 h2 = _mm256_mul_ps(c2Lanes, _mm256_permute_ps(_mm256_blend_ps(difference, sum, 0xAA), 0xB1));
        const __m512d h1d = _mm512_cvtps_pd(h1);
        const __m512d h2d = _mm512_cvtps_pd(h2);
        const __m512d twiddles = _mm512_loadu_pd(w + 2 * (i - 2));  // wr, wi per pair
        const __m512d p = _mm512_mul_pd(_mm512_movedup_pd(twiddles), h2d);                                 // wr (h2r, h2i)
        const __m512d q = _mm512_mul_pd(_mm512_permute_pd(twiddles, 0xFF), _mm512_permute_pd(h2d, 0x55));  // wi (h2i, h2r)
        const __m512d x = _mm512_add_pd(h1d, p);
        const __m512d frontOut = _mm512_mask_sub_pd(_mm512_add_pd(x, q), 0x55, x, q);
        const __m512d h1Conj = _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(h1d), negateIm));  // (h1r, -h1i)
        const __m512d y = _mm512_mask_sub_pd(_mm512_add_pd(h1Conj, p), 0x55, h1Conj, p);
        const __m512d backOut = _mm512_add_pd(y, q);
        _mm256_storeu_ps(front, _mm512_cvtpd_ps(frontOut));
        _mm256_storeu_ps(back,
                         _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm512_cvtpd_ps(backOut)), 0x1B)));
    }
    MirrorPairsPlain(d, n, i, c2, w);
}

#endif

// MirrorPair for i = 2..n/2 with the twiddles w (wr, wi for each i from 2).
void MirrorPairs(float* d, int64_t n, float c2, const double* w) {
#if defined(__x86_64__)
    if (HasAvx512()) {
        MirrorPairsAvx512(d, n, c2, w);
        return;
    }
#endif
    MirrorPairsPlain(d, n, 2, c2, w);
}

}  // namespace

void Four1From0(float* d, int32_t nn, int32_t isign) {
    const int64_t N = 2 * static_cast<int64_t>(nn);
    BitReverse(d, nn);
    const double* cached = CachedFour1Twiddles(nn, isign);
    int64_t mmax = kFirstPassesEnd;
    if (cached != nullptr) {
        // The passes whose groups fit in a block that stays in the first-level
        // cache run block after block; the rest over the whole array.
        const int64_t block = std::min(N, kCacheBlockFloats);
        const double* twiddles = cached;
        for (int64_t start = 0; start < N; start += block) {
            FirstPasses(d + start, block, cached);
            twiddles = cached + 3 * kBlockDoubles;
            for (mmax = kFirstPassesEnd; mmax < block; mmax *= 2) {
                Pass(d + start, block, mmax, 0, twiddles, mmax / 2);
                twiddles += BlocksFor(mmax / 2) * kBlockDoubles;
            }
        }
        for (; N > mmax; mmax *= 2) {
            Pass(d, N, mmax, 0, twiddles, mmax / 2);
            twiddles += BlocksFor(mmax / 2) * kBlockDoubles;
        }
        return;
    }
    double first[3 * kBlockDoubles];
    for (int64_t span = 2; span < kFirstPassesEnd; span *= 2) {
        Rotation rotation(kTwoPi / (isign * span), 1.0, 0.0);
        FillBlocks(rotation, first + (span / 4) * kBlockDoubles, span / 2);
    }
    FirstPasses(d, N, first);
    for (; N > mmax; mmax *= 2) {
        const int64_t count = mmax / 2;
        Rotation rotation(kTwoPi / (isign * mmax), 1.0, 0.0);
        double chunk[kChunkTwiddles / kBlockTwiddles * kBlockDoubles];
        for (int64_t k0 = 0; k0 < count; k0 += kChunkTwiddles) {
            const int64_t chunkCount = std::min(kChunkTwiddles, count - k0);
            FillBlocks(rotation, chunk, chunkCount);
            Pass(d, N, mmax, k0, chunk, chunkCount);
        }
    }
}

void RealftFrom0(float* d, int32_t n, int32_t isign) {
    double theta = kPi / n;
    float c2;
    if (isign == 1) {
        c2 = -0.5f;
        Four1From0(d, n, 1);
    } else {
        c2 = 0.5f;
        theta = -theta;
    }
    Rotation rotation(theta, 0.0, 0.0);
    rotation.wr = 1.0 + rotation.wpr;
    rotation.wi = rotation.wpi;
    const double* cached = CachedRealftTwiddles(n, isign, rotation);
    if (cached != nullptr) {
        MirrorPairs(d, n, c2, cached);
    } else {
        for (int64_t i = 2; i <= n / 2; ++i) {
            MirrorPair(d, n, i, c2, rotation.wr, rotation.wi);
            rotation.Advance();
        }
    }
    const float h1r = d[0];
    if (isign == 1) {
        d[0] = h1r + d[1];
        d[1] = h1r - d[1];
    } else {
        d[0] = kC1 * (h1r + d[1]);
        d[1] = kC1 * (h1r - d[1]);
        Four1From0(d, n, -1);
    }
}

void four1(float* data, int32_t nn, int32_t isign) {
    Four1From0(data + 1, nn, isign);
}

void realft(float* data, int32_t n, int32_t isign) {
    RealftFrom0(data + 1, n, isign);
}

}  // namespace fft_tool

#if defined(__x86_64__)
#pragma GCC diagnostic pop
#endif
