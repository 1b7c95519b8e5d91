// The mixing loops for processors with AVX2 and FMA: four output frames per
// step. Reached only through KernelsFor once Supports says the processor runs
// these instructions.
#include "MixKernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

#pragma GCC target("avx2,fma")

namespace {

using streammix::SourceLayout;

struct Avx2 {
    static constexpr int32_t kFrames = 4;
    using Doubles = __m256d;
    using Indices = __m128i;

    static Doubles Set(double value) { return _mm256_set1_pd(value); }
    static Doubles Pairs(double left, double right) { return _mm256_set_pd(right, left, right, left); }
    static Doubles Load(const double* p) { return _mm256_loadu_pd(p); }
    static void Store(double* p, Doubles v) { _mm256_storeu_pd(p, v); }
    static Indices Truncate(Doubles v) { return _mm256_cvttpd_epi32(v); }
    static Doubles ToDouble(Indices v) { return _mm256_cvtepi32_pd(v); }
    static Doubles Fma(Doubles a, Doubles b, Doubles c) { return _mm256_fmadd_pd(a, b, c); }
    static Doubles ZeroWhereZero(Doubles x, Doubles v) {
        return _mm256_and_pd(v, _mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_NEQ_UQ));
    }
    static Doubles Abs(Doubles v) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v); }
    // The larger of candidate and peak, lane by lane; a NaN candidate leaves the peak.
    static Doubles Max(Doubles candidate, Doubles peak) { return _mm256_max_pd(candidate, peak); }
    static Doubles LowPairs(Doubles v) { return _mm256_permute4x64_pd(v, 0x50); }
    static Doubles HighPairs(Doubles v) { return _mm256_permute4x64_pd(v, 0xfa); }
    static Doubles Min(Doubles a, Doubles b) { return _mm256_min_pd(a, b); }
    static Doubles ZeroWhereNaN(Doubles v) { return _mm256_and_pd(v, _mm256_cmp_pd(v, v, _CMP_ORD_Q)); }
    static Doubles LoadFloats(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
    static void StoreFloats(float* p, Doubles v) { _mm_storeu_ps(p, _mm256_cvtpd_ps(v)); }
    static double PeakLeft(Doubles peaks) {
        const __m128d pair = _mm_max_pd(_mm256_castpd256_pd128(peaks), _mm256_extractf128_pd(peaks, 1));
        return _mm_cvtsd_f64(pair);
    }
    static double PeakRight(Doubles peaks) {
        const __m128d pair = _mm_max_pd(_mm256_castpd256_pd128(peaks), _mm256_extractf128_pd(peaks, 1));
        return _mm_cvtsd_f64(_mm_unpackhi_pd(pair, pair));
    }

    // Two 16-bit samples side by side in each 32-bit lane, as doubles.
    static Doubles LowWords(__m128i v) { return _mm256_cvtepi32_pd(_mm_srai_epi32(_mm_slli_epi32(v, 16), 16)); }
    static Doubles HighWords(__m128i v) { return _mm256_cvtepi32_pd(_mm_srai_epi32(v, 16)); }
    // Unsigned bytes, centred on 128, as doubles.
    static Doubles CentredBytes(__m128i v) {
        return _mm256_cvtepi32_pd(_mm_sub_epi32(_mm_and_si128(v, _mm_set1_epi32(0xff)), _mm_set1_epi32(128)));
    }
    // Eight int32 as the low and high four doubles.
    static void Split(__m256i v, Doubles& low, Doubles& high) {
        low = _mm256_cvtepi32_pd(_mm256_castsi256_si128(v));
        high = _mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1));
    }
    static void SplitFloats(__m256i v, Doubles& low, Doubles& high) {
        low = _mm256_cvtps_pd(_mm_castsi128_ps(_mm256_castsi256_si128(v)));
        high = _mm256_cvtps_pd(_mm_castsi128_ps(_mm256_extracti128_si256(v, 1)));
    }
    // Four 64-bit lanes of two 32-bit halves: every low half, then every high half.
    static __m256i Unzip(__m256i v) {
        return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    }
    static __m256i Gather64(const uint8_t* source, Indices index, int32_t scale) {
        const auto* base = reinterpret_cast<const long long*>(source);
        return scale == 4 ? _mm256_i32gather_epi64(base, index, 4) : _mm256_i32gather_epi64(base, index, 8);
    }

    template <SourceLayout kLayout>
    static void GatherMono(const uint8_t* source, Indices index, Doubles& a, Doubles& b) {
        const auto* base = reinterpret_cast<const int*>(source);
        if constexpr (kLayout == SourceLayout::kMono8) {
            // Bytes i, i + 1 (and two more, inside the buffer's padding).
            const __m128i g = _mm_i32gather_epi32(base, index, 1);
            a = CentredBytes(g);
            b = CentredBytes(_mm_srli_epi32(g, 8));
        } else if constexpr (kLayout == SourceLayout::kMono16) {
            const __m128i g = _mm_i32gather_epi32(base, index, 2);
            a = LowWords(g);
            b = HighWords(g);
        } else {
            // Each 64-bit lane: samples i and i + 1.
            SplitFloats(Unzip(Gather64(source, index, 4)), a, b);
        }
    }

    template <SourceLayout kLayout>
    static void GatherStereo(const uint8_t* source, Indices index, Doubles& aLow, Doubles& aHigh, Doubles& bLow,
                             Doubles& bHigh) {
        if constexpr (kLayout == SourceLayout::kStereo8) {
            // Each lane: left, right of frame i, then of frame i + 1.
            const __m128i g = _mm_i32gather_epi32(reinterpret_cast<const int*>(source), index, 2);
            const __m128i frames =
                _mm_shuffle_epi8(g, _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15));
            const __m256i centre = _mm256_set1_epi32(128);
            Split(_mm256_sub_epi32(_mm256_cvtepu8_epi32(frames), centre), aLow, aHigh);
            Split(_mm256_sub_epi32(_mm256_cvtepu8_epi32(_mm_srli_si128(frames, 8)), centre), bLow, bHigh);
        } else if constexpr (kLayout == SourceLayout::kStereo16) {
            // Each 64-bit lane: left, right of frame i, then of frame i + 1.
            const __m256i frames = Unzip(Gather64(source, index, 4));
            Split(_mm256_cvtepi16_epi32(_mm256_castsi256_si128(frames)), aLow, aHigh);
            Split(_mm256_cvtepi16_epi32(_mm256_extracti128_si256(frames, 1)), bLow, bHigh);
        } else {
            SplitFloats(Gather64(source, index, 8), aLow, aHigh);
            SplitFloats(Gather64(source + 8, index, 8), bLow, bHigh);
        }
    }

    template <SourceLayout kLayout>
    static Doubles LoadMono(const uint8_t* frames) {
        if constexpr (kLayout == SourceLayout::kMono8) {
            int32_t bytes;
            __builtin_memcpy(&bytes, frames, 4);
            return _mm256_cvtepi32_pd(_mm_sub_epi32(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes)), _mm_set1_epi32(128)));
        } else {
            const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(frames));
            return _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(v));
        }
    }

    template <SourceLayout kLayout>
    static void LoadStereo(const uint8_t* frames, Doubles& low, Doubles& high) {
        if constexpr (kLayout == SourceLayout::kStereo8) {
            const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(frames));
            Split(_mm256_sub_epi32(_mm256_cvtepu8_epi32(v), _mm256_set1_epi32(128)), low, high);
        } else {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frames));
            Split(_mm256_cvtepi16_epi32(v), low, high);
        }
    }
};

}  // namespace

#include "MixKernelsVector.h"

namespace streammix::detail {
extern const MixKernels kAvx2Kernels;
constexpr MixKernels kAvx2Kernels = kVectorKernels<Avx2>;  // constant: ready before any initialiser runs
}  // namespace streammix::detail

#endif
