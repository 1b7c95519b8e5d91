// The window functions, detrend and the forward driver over the tool state.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Detrend.h"
#include "FftState.h"
#include "FftTransform.h"
#include "FftWindows.h"

namespace {

using namespace fft_tool;

constexpr double kTwoPi = 6.283185307179586;

// The tool state as fft_main leaves it before a forward transform, with a
// working array of `size` + 2 zeros holding `values`.
class ForwardTransform : public ::testing::Test {
protected:
    void Load(const std::vector<float>& values, int32_t size = LEN) {
        len = size;
        array_.assign(len + 2, 0.0f);
        c = array_.data();
        n = static_cast<int32_t>(values.size());
        rsum = 0.0;
        for (int32_t i = 0; i < n; ++i) {
            c[i] = values[i];
            rsum += values[i];
        }
        zflag = wflag = fflag = 0;
        window = nullptr;
    }
    std::vector<float> array_;
};

struct WindowCase {
    const char* name;
    WindowFunction function;
    double end;  // value at j = 0 and j = n - 1, for n = 64
};

TEST(Windows, EndValuesAndSumsIntoWsum) {
    const double a = 63 / 2.0;
    const WindowCase cases[] = {
        {"Bartlett", win_bartlett, 0.0},
        {"Hann", win_hanning, 0.0},
        {"Blackman", win_blackman, 0.0},
        {"Hamming", win_hamming, 0.08},
        {"Blackman-Harris", win_blackman_harris, 0.00006},
        {"Parzen", win_parzen, 1 / (a + 1)},
        {"Welch", win_welch, 1 - (a / (a + 1)) * (a / (a + 1))},
        {"Square", win_square, 1.0},
    };
    for (const WindowCase& w : cases) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(WindowNamed(w.name), w.function);
        wsum = 0.0;
        double sum = 0.0;
        for (int32_t j = 0; j < 64; ++j) sum += w.function(j, 64);
        EXPECT_DOUBLE_EQ(wsum, sum);
        EXPECT_NEAR(w.function(0, 64), w.end, 1e-12);
        EXPECT_NEAR(w.function(63, 64), w.end, 1e-12);
    }
    EXPECT_GT(win_parzen(0, 64), 0.0);
    EXPECT_GT(win_welch(0, 64), 0.0);
    // The middle of the symmetric windows of odd length is their peak, 1.
    for (WindowFunction f : {win_bartlett, win_hanning, win_blackman, win_hamming, win_parzen, win_welch}) {
        EXPECT_NEAR(f(32, 65), 1.0, 1e-12);
    }
}

TEST(Windows, NamesAreMatchedExactly) {
    EXPECT_EQ(WindowNamed("Hanning"), win_hanning);
    EXPECT_EQ(WindowNamed("Rectangular"), win_square);
    EXPECT_EQ(WindowNamed("Dirichlet"), win_square);
    for (const char* other : {"hann", "HANN", "Hann ", "Blackman-harris", ""}) EXPECT_EQ(WindowNamed(other), nullptr) << other;
}

// Five floats whose least-squares slope comes out as exactly `slope`: the
// moment sum (i - 2) x_i = 10 slope is split over floats at i = 4, 3 and 1,
// which add up to it without rounding.
std::vector<float> FivePointsWithSlope(double slope) {
    const double moment = slope * 10;
    const float high = static_cast<float>(moment);
    const double rest = moment - high;
    const float middle = static_cast<float>(rest);
    const float low = static_cast<float>(rest - middle);
    EXPECT_EQ((static_cast<double>(low) + middle) + high, moment);
    EXPECT_EQ(moment / 10, slope);
    return {0.0f, -low, 0.0f, middle, high / 2};
}

std::string DetrendWarning(std::vector<float> series) {
    pname = "fft";
    testing::internal::CaptureStderr();
    detrend(series.data(), static_cast<int32_t>(series.size()));
    return testing::internal::GetCapturedStderr();
}

TEST(Detrend, WarnsOnlyBeyondASlopeOf004) {
    const std::string warning = "fft: (warning) possibly significant trend in input series\n";
    EXPECT_EQ(DetrendWarning(FivePointsWithSlope(0.04)), "");
    EXPECT_EQ(DetrendWarning(FivePointsWithSlope(-0.04)), "");
    EXPECT_EQ(DetrendWarning(FivePointsWithSlope(0.0401)), warning);
    EXPECT_EQ(DetrendWarning(FivePointsWithSlope(-0.0401)), warning);
}

TEST(Detrend, LeavesNoMeanAndNoSlope) {
    std::vector<float> series;
    for (int32_t i = 0; i < 101; ++i) series.push_back(static_cast<float>(3.0 + 0.5 * i + std::sin(i)));
    testing::internal::CaptureStderr();
    detrend(series.data(), static_cast<int32_t>(series.size()));
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    double sum = 0.0, moment = 0.0;
    for (int32_t i = 0; i < 101; ++i) {
        sum += series[i];
        moment += (i - 50) * series[i];
    }
    EXPECT_NEAR(sum / 101, 0.0, 1e-5);
    EXPECT_NEAR(moment, 0.0, 1e-3);

    std::vector<float> single = {7.0f};  // no slope to take: only the mean goes
    detrend(single.data(), 1);
    EXPECT_EQ(single[0], 0.0f);
}

TEST_F(ForwardTransform, ZeroMeaningLeavesThePaddingZero) {
    Load({1, 2, 3, 4, 10});
    zflag = 1;
    wflag = 0;
    // The transform of the zero-meaned 8-point series, bin 0 and bin 4.
    fft();
    EXPECT_EQ(m, 8);
    EXPECT_DOUBLE_EQ(rmean, 4.0);
    EXPECT_NEAR(c[0], 0.0, 1e-6);                // sum of -3 -2 -1 0 6 0 0 0
    EXPECT_NEAR(c[1], -3 + 2 - 1 + 0 + 6, 1e-6);  // alternating sum: padding stayed 0
}

TEST_F(ForwardTransform, SizesNormsAndWindowSpan) {
    Load({1, 1, 1, 1, 1});
    fft();
    EXPECT_EQ(m, 8);
    EXPECT_EQ(wsum, 8.0);
    EXPECT_DOUBLE_EQ(norm, std::sqrt(2.0 / (8 * 5)));

    Load(std::vector<float>(16, 1.0f));
    fflag = 1;
    freq = 1000.0;
    fft();
    EXPECT_EQ(m, 16);
    EXPECT_DOUBLE_EQ(norm, std::sqrt(2.0) / 16);
    EXPECT_DOUBLE_EQ(fstep, 1000.0 / 32);

    // The window spans all 8 positions of a 5-value series.
    Load({1, 1, 1, 1, 1});
    wflag = 1;
    window = win_hanning;
    fft();
    double hann = 0.0;
    for (int32_t j = 0; j < 8; ++j) hann += 0.5 * (1 - std::cos(kTwoPi / 7 * j));
    EXPECT_DOUBLE_EQ(wsum, hann);
    EXPECT_DOUBLE_EQ(norm, std::sqrt(2.0 / (hann * 5)));

    // One value is a 2-point transform, its second value zero.
    Load({5});
    fft();
    EXPECT_EQ(m, 2);
    EXPECT_EQ(c[0], 5.0f);
    EXPECT_EQ(c[1], 5.0f);
    EXPECT_EQ(c[2], 0.0f);

    // A full power-of-two series up to len is transformed at that length.
    Load(std::vector<float>(64, 0.5f), 64);
    fft();
    EXPECT_EQ(m, 64);
}

TEST_F(ForwardTransform, CosineAndSineOfKCyclesGiveRealAndImaginaryAm2) {
    const double amplitude = 1.5;
    for (int32_t size : {16, 1024, 16384}) {
        for (int32_t k : {1, 3, size / 2 - 1}) {
            for (bool sine : {false, true}) {
                std::vector<float> values(size);
                for (int32_t j = 0; j < size; ++j) {
                    const double phase = kTwoPi * k * j / size;
                    values[j] = static_cast<float>(amplitude * (sine ? std::sin(phase) : std::cos(phase)));
                }
                Load(values);
                fft();
                const double peak = amplitude * size / 2;
                const double tolerance = 1e-5 * peak;
                EXPECT_NEAR(c[2 * k], sine ? 0.0 : peak, tolerance) << size << " " << k << " " << sine;
                EXPECT_NEAR(c[2 * k + 1], sine ? peak : 0.0, tolerance) << size << " " << k << " " << sine;
                EXPECT_NEAR(c[2 * (k == 1 ? 2 : 1)], 0.0, tolerance);  // another bin holds nothing
            }
        }
    }
}

}  // namespace
