// four1 and realft against a plain double-precision DFT, and against the
// textbook loops they reorder.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "FftCore.h"

namespace {

using fft_tool::four1;
using fft_tool::realft;

// 2π in double precision, for the reference DFT and the plain loops.
constexpr double kTwoPi = 6.283185307179586;

std::vector<float> Noise(int64_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> data(count);
    // Uniform in [-1, 1) from a fixed seed, so a failing size reproduces the same series.
    for (float& v : data) v = value(random);
    return data;
}

// X_k = sum_j x_j e^{sign 2 pi i jk/size}, in double, for each bin asked.
std::vector<std::complex<double>> Dft(const std::vector<std::complex<double>>& x, const std::vector<int64_t>& bins,
                                      int sign) {
    const int64_t size = static_cast<int64_t>(x.size());
    // Twiddles computed once; indexing by (j × k) % size uses the period of e^{2πi r/size} and
    // keeps every angle below 2π, e.g. size 8, j 3, k 5 gives 15 % 8 = 7.
    std::vector<std::complex<double>> turn(size);  // e^{sign 2 pi i r/size}
    for (int64_t r = 0; r < size; ++r) turn[r] = std::polar(1.0, sign * kTwoPi * r / size);
    std::vector<std::complex<double>> out;
    for (int64_t k : bins) {
        std::complex<double> sum = 0;
        for (int64_t j = 0; j < size; ++j) sum += x[j] * turn[(j * k) % size];
        out.push_back(sum);
    }
    return out;
}

// Every bin up to 1024 points; beyond, 128 bins spread over the spectrum and its ends.
std::vector<int64_t> BinsToCheck(int64_t size) {
    std::vector<int64_t> bins;
    // Past 1024 points the stride gives 128 evenly spaced bins, e.g. 16384 gives a stride of 128;
    // the added bins check both ends and the middle, where indexing mistakes show.
    const int64_t stride = size <= 1024 ? 1 : size / 128;
    for (int64_t k = 0; k < size; k += stride) bins.push_back(k);
    if (stride > 1) bins.insert(bins.end(), {1, 2, size / 2 - 1, size / 2, size / 2 + 1, size - 1});
    return bins;
}

// Float rounding through log2(size) passes, against the series' L2 norm.
double Tolerance(const std::vector<std::complex<double>>& x) {
    double energy = 0;
    for (const auto& v : x) energy += std::norm(v);
    // The bound grows with the log2(size) passes and the series' L2 norm; at size 1 it is 0, so
    // callers add 1e-6.
    return 4.0 * std::log2(static_cast<double>(x.size())) * FLT_EPSILON * std::sqrt(energy);
}

TEST(Four1, MatchesTheDftInBothDirections) {
    for (int32_t nn = 1; nn <= 4096; nn *= 2) {
        for (int32_t isign : {+1, -1}) {
            const std::vector<float> input = Noise(2 * nn, nn);
            // four1 counts from 1: data[0] is unused, and bin k's real and imaginary parts sit at
            // 2k + 1 and 2k + 2.
            std::vector<float> data(2 * nn + 1);  // counted from 1
            std::copy(input.begin(), input.end(), data.begin() + 1);
            four1(data.data(), nn, isign);
            std::vector<std::complex<double>> x(nn);
            for (int32_t j = 0; j < nn; ++j) x[j] = {input[2 * j], input[2 * j + 1]};
            const double tolerance = Tolerance(x) + 1e-6;
            const std::vector<int64_t> bins = BinsToCheck(nn);
            // isign is passed as the exponent's sign, so +1 checks e^{+2πi jk/n}.
            const std::vector<std::complex<double>> dft = Dft(x, bins, isign);
            for (size_t b = 0; b < bins.size(); ++b) {
                const int64_t k = bins[b];
                const std::complex<double> want = dft[b];
                EXPECT_NEAR(data[2 * k + 1], want.real(), tolerance) << "nn " << nn << " sign " << isign << " bin " << k;
                EXPECT_NEAR(data[2 * k + 2], want.imag(), tolerance) << "nn " << nn << " sign " << isign << " bin " << k;
            }
        }
    }
}

TEST(Realft, ForwardGivesThePackedSpectrumForEveryPowerOfTwo) {
    for (int32_t size = 2; size <= 16384; size *= 2) {
        const std::vector<float> input = Noise(size, 7 * size);
        std::vector<float> data(size + 1);
        std::copy(input.begin(), input.end(), data.begin() + 1);
        // realft takes size / 2 complex points; the packed result holds bin 0's real part in
        // data[1], bin size/2's real part in data[2], and bins 1..size/2 - 1 as pairs at 2k + 1
        // and 2k + 2.
        realft(data.data(), size / 2, +1);
        const std::vector<std::complex<double>> x(input.begin(), input.end());
        const double tolerance = Tolerance(x) + 1e-6;
        std::vector<int64_t> bins;
        for (int64_t k : BinsToCheck(size)) {
            // A real series' bins above size/2 are conjugates of those below, so only 0..size/2
            // are checked.
            if (k <= size / 2) bins.push_back(k);
        }
        const std::vector<std::complex<double>> dft = Dft(x, bins, +1);
        for (size_t b = 0; b < bins.size(); ++b) {
            const int64_t k = bins[b];
            const std::complex<double> want = dft[b];
            if (k == 0) {
                EXPECT_NEAR(data[1], want.real(), tolerance) << "size " << size;
            } else if (k == size / 2) {
                EXPECT_NEAR(data[2], want.real(), tolerance) << "size " << size;
            } else {
                EXPECT_NEAR(data[2 * k + 1], want.real(), tolerance) << "size " << size << " bin " << k;
                EXPECT_NEAR(data[2 * k + 2], want.imag(), tolerance) << "size " << size << " bin " << k;
            }
        }
    }
}

TEST(Realft, InverseOfTheForwardGivesTheSeriesTimesN) {
    for (int32_t size : {2, 4, 64, 4096, 65536}) {
        const std::vector<float> input = Noise(size, size + 3);
        std::vector<float> data(size + 1);
        std::copy(input.begin(), input.end(), data.begin() + 1);
        realft(data.data(), size / 2, +1);
        realft(data.data(), size / 2, -1);
        // A forward and an inverse transform leave the series scaled by size / 2, e.g. by 2 at
        // size 4.
        const double scale = size / 2;
        for (int32_t j = 0; j < size; ++j) {
            ASSERT_NEAR(data[j + 1] / scale, input[j], 4e-6 * std::log2(size)) << "size " << size << " at " << j;
        }
    }
}

// The transforms as plain loops, one butterfly after another in the textbook
// order, twiddles advanced by the recurrence; float products, double twiddles.
void PlainFour1(float* data, int64_t nn, int isign) {
    const int64_t N = 2 * nn;
    int64_t j = 1;
    // Bit-reversal reordering: j is i's bit-reversed position counted in floats, and the swap
    // happens only when j > i so each pair moves once.
    for (int64_t i = 1; i < N; i += 2) {
        if (j > i) {
            std::swap(data[j], data[i]);
            std::swap(data[j + 1], data[i + 1]);
        }
        int64_t h = N / 2;
        // Adds one to the reversed counter from its top bit: each set bit from the top is cleared
        // until a clear one is set.
        while (h >= 2 && j > h) {
            j -= h;
            h /= 2;
        }
        j += h;
    }
    // Butterfly stages: mmax is the span in floats, doubling until it reaches N.
    for (int64_t mmax = 2; N > mmax; mmax *= 2) {
        const int64_t istep = 2 * mmax;
        const double theta = kTwoPi / (isign * mmax);
        const double half = std::sin(0.5 * theta);
        // wpr is cos θ − 1 written as −2 sin²(θ/2) to avoid cancellation for small θ; each step
        // does w ← w + w·(wpr + i·wpi).
        const double wpr = -2.0 * half * half;
        const double wpi = std::sin(theta);
        double wr = 1.0;
        double wi = 0.0;
        for (int64_t q = 1; q < mmax; q += 2) {
            for (int64_t i = q; i <= N; i += istep) {
                const int64_t jj = i + mmax;
                // Products in double, rounded to float: the odd element times the twiddle.
                const float tr = static_cast<float>(wr * data[jj] - wi * data[jj + 1]);
                const float ti = static_cast<float>(wr * data[jj + 1] + wi * data[jj]);
                data[jj] = data[i] - tr;
                data[jj + 1] = data[i + 1] - ti;
                data[i] += tr;
                data[i + 1] += ti;
            }
            const double wrOld = wr;
            wr = wr * wpr - wi * wpi + wr;
            wi = wi * wpr + wrOld * wpi + wi;
        }
    }
}

void PlainRealft(float* data, int64_t n, int isign) {
    // θ = π/n is the twiddle step for separating the two real halves packed into n complex points.
    double theta = 3.141592653589793 / n;
    float c2;
    // The forward transform runs four1 first and then separates; the inverse combines first and
    // runs four1 backward at the end.
    if (isign == 1) {
        c2 = -0.5f;
        PlainFour1(data, n, 1);
    } else {
        c2 = 0.5f;
        theta = -theta;
    }
    const float c1 = 0.5f;
    const double half = std::sin(0.5 * theta);
    const double wpr = -2.0 * half * half;
    const double wpi = std::sin(theta);
    // Starts at w^1, since bin 0 and the middle bin are handled after the loop through data[1] and
    // data[2].
    double wr = 1.0 + wpr;
    double wi = wpi;
    for (int64_t i = 2; i <= n / 2; ++i) {
        // i3 and i4 mirror i1 and i2 from the far end: n = 4, i = 2 gives i1 3, i2 4, i3 7, i4 8.
        const int64_t i1 = 2 * i - 1, i2 = i1 + 1, i3 = 2 * n + 3 - i2, i4 = i3 + 1;
        const float h1r = c1 * (data[i1] + data[i3]);
        const float h1i = c1 * (data[i2] - data[i4]);
        const float h2r = -c2 * (data[i2] + data[i4]);
        const float h2i = c2 * (data[i1] - data[i3]);
        data[i1] = static_cast<float>(h1r + wr * h2r - wi * h2i);
        data[i2] = static_cast<float>(h1i + wr * h2i + wi * h2r);
        data[i3] = static_cast<float>(h1r - wr * h2r + wi * h2i);
        data[i4] = static_cast<float>(-h1i + wr * h2i + wi * h2r);
        const double wrOld = wr;
        wr = wr * wpr - wi * wpi + wr;
        wi = wi * wpr + wrOld * wpi + wi;
    }
    const float h1r = data[1];
    if (isign == 1) {
        // Bin 0 and the middle bin are both real for real input, so they share the first complex
        // slot.
        data[1] = h1r + data[2];
        data[2] = h1r - data[2];
    } else {
        data[1] = c1 * (h1r + data[2]);
        data[2] = c1 * (h1r - data[2]);
        PlainFour1(data, n, -1);
    }
}

// Bit for bit: the transforms only reorder independent butterflies. The
// sizes cover the twiddles kept between calls and those made pass by pass.
TEST(Realft, ComputesBitForBitWhatThePlainLoopsCompute) {
    for (int32_t size : {2, 4, 8, 32, 1024, 16384, 32768, 262144}) {
        for (int32_t isign : {+1, -1}) {
            std::vector<float> ours(size + 1);
            const std::vector<float> input = Noise(size, size ^ 99);
            std::copy(input.begin(), input.end(), ours.begin() + 1);
            std::vector<float> plain = ours;
            // The second round transforms the first round's output on both sides, so any
            // difference compounds instead of cancelling.
            for (int round = 0; round < 2; ++round) {  // the second call uses the kept twiddles
                realft(ours.data(), size / 2, isign);
                PlainRealft(plain.data(), size / 2, isign);
                for (int32_t i = 1; i <= size; ++i) {
                    ASSERT_EQ(ours[i], plain[i]) << "size " << size << " sign " << isign << " at " << i;
                }
            }
        }
    }
}

}  // namespace
