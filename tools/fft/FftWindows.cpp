/*
 * Computes the window values fft multiplies into the padded array, each passed through Added so
 * that wsum holds the window's total once fft has run all m positions, and maps -w names to these
 * functions by exact comparison.
 */
#include "FftWindows.h"

#include <cmath>
#include <cstring>

#include "FftState.h"

namespace fft_tool {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// x = (2 pi / (n - 1)) j: the phase of the cosine windows.
double Phase(int32_t j, int32_t n) {
    // For n 4, j 0 gives 0 and j 3 gives 2 pi, so the cosine windows are symmetric with equal
    // ends.
    return kTwoPi / (n - 1) * j;
}

// u = (j - a) / (a + 1), a = (n - 1) / 2: position from -a/(a+1) to a/(a+1).
double Centred(int32_t j, int32_t n) {
    const double a = (n - 1) / 2.0;
    // For n 4, a is 1.5, so j 0 gives -0.6 and j 3 gives 0.6; Parzen then gives 0.4 at both ends,
    // which is 1/(a+1).
    return (j - a) / (a + 1);
}

double Added(double w) {
    wsum += w;
    return w;
}

}  // namespace

double win_bartlett(int32_t j, int32_t n) {
    const double v = 2.0 / (n - 1) * j;
    // v runs from 0 to 2 over j = 0..n-1, and folding it at 1 makes the triangle; for n 5 the
    // values are 0, 0.5, 1, 0.5, 0.
    return Added(v <= 1 ? v : 2 - v);
}

double win_blackman(int32_t j, int32_t n) {
    const double x = Phase(j, n);
    return Added(0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2 * x));
}

double win_blackman_harris(int32_t j, int32_t n) {
    const double x = Phase(j, n);
    return Added(0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x));
}

double win_hamming(int32_t j, int32_t n) {
    return Added(0.54 - 0.46 * std::cos(Phase(j, n)));
}

double win_hanning(int32_t j, int32_t n) {
    return Added(0.5 * (1 - std::cos(Phase(j, n))));
}

double win_parzen(int32_t j, int32_t n) {
    const double u = Centred(j, n);
    return Added(u > 0 ? 1 - u : 1 + u);
}

double win_square(int32_t, int32_t) {
    return Added(1.0);
}

double win_welch(int32_t j, int32_t n) {
    const double u = Centred(j, n);
    return Added(1 - u * u);
}

WindowFunction WindowNamed(const char* name) {
    static const struct {
        const char* name;
        WindowFunction function;
    } kWindows[] = {
        {"Bartlett", win_bartlett}, {"Blackman", win_blackman}, {"Blackman-Harris", win_blackman_harris},
        {"Hamming", win_hamming},   {"Hann", win_hanning},      {"Hanning", win_hanning},
        {"Parzen", win_parzen},     {"Square", win_square},     {"Rectangular", win_square},
        {"Dirichlet", win_square},  {"Welch", win_welch},
    };
    for (const auto& entry : kWindows) {
        if (std::strcmp(name, entry.name) == 0) return entry.function;
    }
    return nullptr;
}

}  // namespace fft_tool
