/*
 * Runs the real transforms on the working array: fft prepares the values and sets the scale
 * factors fft_out reads, and ifft rebuilds and prints samples from a printed spectrum.
 */
#include "FftTransform.h"

#include <cmath>
#include <cstdio>

#include "Detrend.h"
#include "FftCore.h"
#include "FftState.h"

namespace fft_tool {

namespace {

constexpr double kSqrt2 = 1.4142135623730951;

}  // namespace

int32_t TransformLength(int32_t count) {
    int32_t size = len;
    while (size >= count) size /= 2;
    size *= 2;
    // With len 16384 and count 1000, halving stops at 512 and doubling gives 1024; count 1 halves
    // down to 0, hence the floor of 2.
    return size < 2 ? 2 : size;
}

void fft() {
    if (zflag != 0) {
        rmean = rsum / n;
        for (int32_t i = 0; i < n; ++i) c[i] = static_cast<float>(c[i] - rmean);
        if (zflag == 2) detrend(c, n);
    }
    m = TransformLength(n);
    if (wflag != 0) {
        // Each window call adds its value to wsum, so the sum must restart at zero for every
        // transform, each chunk included.
        wsum = 0.0;
        for (int32_t i = 0; i < m; ++i) c[i] = static_cast<float>(window(i, m) * c[i]);
    } else {
        wsum = m;
    }
    norm = std::sqrt(2.0 / (wsum * n));
    if (fflag != 0) fstep = freq / (2.0 * m);
    RealftFrom0(c, m / 2, 1);
}

bool IsSpectrumCount(int32_t count) {
    const int32_t size = count - 2;
    return size >= 2 && (size & (size - 1)) == 0;
}

void ifft() {
    n -= 2;
    // After n -= 2, bin m/2 sits at c[m]; realft's inverse wants its real part in c[1], where bin
    // 0's imaginary part was.
    c[1] = c[n];
    if (iflag < 0) {
        for (int32_t i = 2; i < n; i += 2) {
            const double r = c[i];
            const double phase = c[i + 1];
            c[i] = static_cast<float>(r * std::cos(phase));
            c[i + 1] = static_cast<float>(r * std::sin(phase));
        }
    }
    RealftFrom0(c, n / 2, -1);
    if (iflag < 0) {
        norm = kSqrt2;
        for (int32_t i = 0; i < n; ++i) std::printf("%g\n", c[i] * norm);
    } else {
        const double half = n / 2.0;
        for (int32_t i = 0; i < n; ++i) std::printf("%g\n", c[i] / half);
    }
}

}  // namespace fft_tool
