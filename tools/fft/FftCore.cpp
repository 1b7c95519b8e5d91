#include "FftCore.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace fft_tool {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

// A twiddle (wr, wi) and the step that turns it by theta.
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
    // Writes the next `count` twiddles, interleaved wr, wi, advancing past them.
    void Fill(double* out, int64_t count) {
        for (int64_t k = 0; k < count; ++k) {
            out[2 * k] = wr;
            out[2 * k + 1] = wi;
            Advance();
        }
    }
    double wr, wi, wpr, wpi;
};

// Twiddles made once per length and direction for the lengths of the default
// transform size and below; longer transforms make them pass by pass.
constexpr int64_t kCachedComplex = 8192;

// Every butterfly pass of an nn-point four1, in pass order: the pass of span
// mmax (in floats) holds its mmax/2 twiddles.
struct Four1Twiddles {
    int64_t nn = 0;  // 0: not made yet
    double w[2 * kCachedComplex];
};

// The twiddles of realft's loop for n complex values, i = 2..n/2.
struct RealftTwiddles {
    int64_t n = 0;
    double w[kCachedComplex];
};

const double* CachedFour1Twiddles(int64_t nn, int32_t isign) {
    if (nn > kCachedComplex) return nullptr;
    static Four1Twiddles tables[2];
    Four1Twiddles& table = tables[isign > 0 ? 0 : 1];
    if (table.nn != nn) {
        double* out = table.w;
        for (int64_t mmax = 2; 2 * nn > mmax; mmax *= 2) {
            Rotation(kTwoPi / (isign * mmax), 1.0, 0.0).Fill(out, mmax / 2);
            out += mmax;
        }
        table.nn = nn;
    }
    return table.w;
}

// One butterfly pass of span mmax over d (counted from 0, N floats), for the
// `count` twiddles tw starting at twiddle number k0 of the pass. Every
// butterfly of a pass touches its own two values, so any order gives the same.
void Butterflies(float* d, int64_t N, int64_t mmax, int64_t k0, const double* tw, int64_t count) {
    const int64_t istep = 2 * mmax;
    for (int64_t g = 0; g < N; g += istep) {
        float* a = d + g + 2 * k0;
        float* b = a + mmax;
        for (int64_t k = 0; k < count; ++k) {
            const double wr = tw[2 * k];
            const double wi = tw[2 * k + 1];
            const float br = b[2 * k];
            const float bi = b[2 * k + 1];
            const float tr = static_cast<float>(wr * br - wi * bi);
            const float ti = static_cast<float>(wr * bi + wi * br);
            const float ar = a[2 * k];
            const float ai = a[2 * k + 1];
            b[2 * k] = ar - tr;
            b[2 * k + 1] = ai - ti;
            a[2 * k] = ar + tr;
            a[2 * k + 1] = ai + ti;
        }
    }
}

// Puts complex value k at the bit-reversed index of k (d counted from 0).
void BitReverse(float* d, int64_t N) {
    int64_t j = 1;
    for (int64_t i = 1; i < N; i += 2) {
        if (j > i) {
            std::swap(d[j - 1], d[i - 1]);
            std::swap(d[j], d[i]);
        }
        int64_t h = N / 2;
        while (h >= 2 && j > h) {
            j -= h;
            h /= 2;
        }
        j += h;
    }
}

}  // namespace

void Four1From0(float* d, int32_t nn, int32_t isign) {
    const int64_t N = 2 * static_cast<int64_t>(nn);
    BitReverse(d, N);
    const double* cached = CachedFour1Twiddles(nn, isign);
    constexpr int64_t kBlock = 256;
    for (int64_t mmax = 2; N > mmax; mmax *= 2) {
        const int64_t pairs = mmax / 2;
        if (cached != nullptr) {
            Butterflies(d, N, mmax, 0, cached, pairs);
            cached += 2 * pairs;
            continue;
        }
        Rotation rotation(kTwoPi / (isign * mmax), 1.0, 0.0);
        double block[2 * kBlock];
        for (int64_t k0 = 0; k0 < pairs; k0 += kBlock) {
            const int64_t count = std::min(kBlock, pairs - k0);
            rotation.Fill(block, count);
            Butterflies(d, N, mmax, k0, block, count);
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
    constexpr float c1 = 0.5f;
    Rotation rotation(theta, 0.0, 0.0);
    rotation.wr = 1.0 + rotation.wpr;
    rotation.wi = rotation.wpi;
    // Bin i - 1 at d[2i-2], d[2i-1] pairs with its mirror at d[2n+2-2i], d[2n+3-2i].
    for (int64_t i = 2; i <= n / 2; ++i) {
        const int64_t i1 = 2 * i - 2;
        const int64_t i2 = i1 + 1;
        const int64_t i3 = 2 * static_cast<int64_t>(n) + 2 - 2 * i;
        const int64_t i4 = i3 + 1;
        const double wr = rotation.wr;
        const double wi = rotation.wi;
        const float h1r = c1 * (d[i1] + d[i3]);
        const float h1i = c1 * (d[i2] - d[i4]);
        const float h2r = -c2 * (d[i2] + d[i4]);
        const float h2i = c2 * (d[i1] - d[i3]);
        d[i1] = static_cast<float>(h1r + wr * h2r - wi * h2i);
        d[i2] = static_cast<float>(h1i + wr * h2i + wi * h2r);
        d[i3] = static_cast<float>(h1r - wr * h2r + wi * h2i);
        d[i4] = static_cast<float>(-h1i + wr * h2i + wi * h2r);
        rotation.Advance();
    }
    const float h1r = d[0];
    if (isign == 1) {
        d[0] = h1r + d[1];
        d[1] = h1r - d[1];
    } else {
        d[0] = c1 * (h1r + d[1]);
        d[1] = c1 * (h1r - d[1]);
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
