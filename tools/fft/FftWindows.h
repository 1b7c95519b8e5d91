#pragma once

#include <cstdint>

// The window functions. Each gives the value at position j (0..n-1) of an
// n-point window, n >= 2, as a double, and adds that value to fft_tool::wsum.
namespace fft_tool {

double win_bartlett(int32_t j, int32_t n);         // triangle, 0 at both ends
double win_blackman(int32_t j, int32_t n);         // 0 at both ends
double win_blackman_harris(int32_t j, int32_t n);  // 0.00006 at both ends
double win_hamming(int32_t j, int32_t n);          // 0.08 at both ends
double win_hanning(int32_t j, int32_t n);          // Hann, 0 at both ends
double win_parzen(int32_t j, int32_t n);           // triangle, 1/(a+1) at both ends, a = (n-1)/2
double win_square(int32_t j, int32_t n);           // 1 everywhere
double win_welch(int32_t j, int32_t n);            // parabola, 1 - (a/(a+1))^2 at both ends

// The window a -w name selects, compared exactly (case included): "Bartlett",
// "Blackman", "Blackman-Harris", "Hamming", "Hann", "Hanning", "Parzen",
// "Square", "Rectangular", "Dirichlet", "Welch". Null for any other name.
using WindowFunction = double (*)(int32_t j, int32_t n);
WindowFunction WindowNamed(const char* name);

}  // namespace fft_tool
