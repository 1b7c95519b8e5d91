// The mixing loops for processors with AVX-512 (F, VL, BW, DQ): eight output
// frames per step. Reached only through KernelsFor once Supports says the
// processor runs these instructions.
#include "MixKernels.h"

#if defined(__x86_64__)
// GCC 12 takes the deliberately undefined inputs inside some AVX-512
// intrinsics for uninitialised reads (its bug 105593).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#pragma GCC target("avx512f,avx512vl,avx512bw,avx512dq,avx2,fma")

namespace {

using streammix::SourceLayout;

struct Avx512 {
    static constexpr int32_t kFrames = 8;
    using Doubles = __m512d;
    using Indices = __m256i;

    static Doubles Set(double value) { return _mm512_set1_pd(value); }
    static Doubles Pairs(double left, double right) {
        return _mm512_set_pd(right, left, right, left, right, left, right, left);
    }
    static Doubles Load(const double* p) { return _mm512_loadu_pd(p); }
    static void Store(double* p, Doubles v) { _mm512_storeu_pd(p, v); }
    static Indices Truncate(Doubles v) { return _mm512_cvttpd_epi32(v); }
    static Doubles ToDouble(Indices v) { return _mm512_cvtepi32_pd(v); }
    static Doubles Fma(Doubles a, Doubles b, Doubles c) { return _mm512_fmadd_pd(a, b, c); }
    static Doubles ZeroWhereZero(Doubles x, Doubles v) {
        return _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(x, _mm512_setzero_pd(), _CMP_NEQ_UQ), v);
    }
    static Doubles Abs(Doubles v) { return _mm512_abs_pd(v); }
    // The larger of candidate and peak, lane by lane; a NaN candidate leaves the peak.
    static Doubles Max(Doubles candidate, Doubles peak) { return _mm512_max_pd(candidate, peak); }
    static Doubles LowPairs(Doubles v) { return _mm512_permutexvar_pd(_mm512_set_epi64(3, 3, 2, 2, 1, 1, 0, 0), v); }
    static Doubles HighPairs(Doubles v) { return _mm512_permutexvar_pd(_mm512_set_epi64(7, 7, 6, 6, 5, 5, 4, 4), v); }
    static Doubles Min(Doubles a, Doubles b) { return _mm512_min_pd(a, b); }
    static Doubles ZeroWhereNaN(Doubles v) { return _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(v, v, _CMP_ORD_Q), v); }
    static Doubles LoadFloats(const float* p) { return _mm512_cvtps_pd(_mm256_loadu_ps(p)); }
    static void StoreFloats(float* p, Doubles v) { _mm256_storeu_ps(p, _mm512_cvtpd_ps(v)); }
    static double PeakLeft(Doubles peaks) { return _mm_cvtsd_f64(LargestPair(peaks)); }
    static double PeakRight(Doubles peaks) {
        const __m128d pair = LargestPair(peaks);
        return _mm_cvtsd_f64(_mm_unpackhi_pd(pair, pair));
    }
    // The largest left and right lanes, as (left, right).
    static __m128d LargestPair(Doubles peaks) {
        const __m256d four = _mm256_max_pd(_mm512_castpd512_pd256(peaks), _mm512_extractf64x4_pd(peaks, 1));
        return _mm_max_pd(_mm256_castpd256_pd128(four), _mm256_extractf128_pd(four, 1));
    }

    // Two 16-bit samples side by side in each 32-bit lane, as doubles.
    static Doubles LowWords(__m256i v) { return _mm512_cvtepi32_pd(_mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16)); }
    static Doubles HighWords(__m256i v) { return _mm512_cvtepi32_pd(_mm256_srai_epi32(v, 16)); }
    // Unsigned bytes, centred on 128, as doubles.
    static Doubles CentredBytes(__m256i v) {
        const __m256i bytes = _mm256_and_si256(v, _mm256_set1_epi32(0xff));
        return _mm512_cvtepi32_pd(_mm256_sub_epi32(bytes, _mm256_set1_epi32(128)));
    }
    // Sixteen int32 as the low and high eight doubles.
    static void Split(__m512i v, Doubles& low, Doubles& high) {
        low = _mm512_cvtepi32_pd(_mm512_castsi512_si256(v));
        high = _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(v, 1));
    }
    static void SplitFloats(__m512i v, Doubles& low, Doubles& high) {
        low = _mm512_cvtps_pd(_mm256_castsi256_ps(_mm512_castsi512_si256(v)));
        high = _mm512_cvtps_pd(_mm256_castsi256_ps(_mm512_extracti64x4_epi64(v, 1)));
    }

    template <SourceLayout kLayout>
    static void GatherMono(const uint8_t* source, Indices index, Doubles& a, Doubles& b) {
        if constexpr (kLayout == SourceLayout::kMono8) {
            // Bytes i, i + 1 (and two more, inside the buffer's padding).
            const __m256i g = _mm256_i32gather_epi32(reinterpret_cast<const int*>(source), index, 1);
            a = CentredBytes(g);
            b = CentredBytes(_mm256_srli_epi32(g, 8));
        } else if constexpr (kLayout == SourceLayout::kMono16) {
            const __m256i g = _mm256_i32gather_epi32(reinterpret_cast<const int*>(source), index, 2);
            a = LowWords(g);
            b = HighWords(g);
        } else {
            const __m512i g = _mm512_i32gather_epi64(index, source, 4);
            a = _mm512_cvtps_pd(_mm256_castsi256_ps(_mm512_cvtepi64_epi32(g)));
            b = _mm512_cvtps_pd(_mm256_castsi256_ps(_mm512_cvtepi64_epi32(_mm512_srli_epi64(g, 32))));
        }
    }

    template <SourceLayout kLayout>
    static void GatherStereo(const uint8_t* source, Indices index, Doubles& aLow, Doubles& aHigh, Doubles& bLow,
                             Doubles& bHigh) {
        if constexpr (kLayout == SourceLayout::kStereo8) {
            // Each lane: left, right of frame i, then of frame i + 1.
            const __m256i g = _mm256_i32gather_epi32(reinterpret_cast<const int*>(source), index, 2);
            const __m512i centre = _mm512_set1_epi32(128);
            Split(_mm512_sub_epi32(_mm512_cvtepu8_epi32(_mm256_cvtepi32_epi16(g)), centre), aLow, aHigh);
            Split(_mm512_sub_epi32(_mm512_cvtepu8_epi32(_mm256_cvtepi32_epi16(_mm256_srli_epi32(g, 16))), centre), bLow,
                  bHigh);
        } else if constexpr (kLayout == SourceLayout::kStereo16) {
            // Each 64-bit lane: left, right of frame i, then of frame i + 1.
            const __m512i g = _mm512_i32gather_epi64(index, source, 4);
            Split(_mm512_cvtepi16_epi32(_mm512_cvtepi64_epi32(g)), aLow, aHigh);
            Split(_mm512_cvtepi16_epi32(_mm512_cvtepi64_epi32(_mm512_srli_epi64(g, 32))), bLow, bHigh);
        } else {
            SplitFloats(_mm512_i32gather_epi64(index, source, 8), aLow, aHigh);
            SplitFloats(_mm512_i32gather_epi64(index, source + 8, 8), bLow, bHigh);
        }
    }

    template <SourceLayout kLayout>
    static Doubles LoadMono(const uint8_t* frames) {
        if constexpr (kLayout == SourceLayout::kMono8) {
            const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(frames));
            return _mm512_cvtepi32_pd(_mm256_sub_epi32(_mm256_cvtepu8_epi32(v), _mm256_set1_epi32(128)));
        } else {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frames));
            return _mm512_cvtepi32_pd(_mm256_cvtepi16_epi32(v));
        }
    }

    template <SourceLayout kLayout>
    static void LoadStereo(const uint8_t* frames, Doubles& low, Doubles& high) {
        if constexpr (kLayout == SourceLayout::kStereo8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frames));
            Split(_mm512_sub_epi32(_mm512_cvtepu8_epi32(v), _mm512_set1_epi32(128)), low, high);
        } else {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(frames));
            Split(_mm512_cvtepi16_epi32(v), low, high);
        }
    }
};

}  // namespace

#include "MixKernelsVector.h"

namespace streammix::detail {
extern const MixKernels kAvx512Kernels;
constexpr MixKernels kAvx512Kernels = kVectorKernels<Avx512>;  // constant: ready before any initialiser runs
}  // namespace streammix::detail

#endif
