#pragma once

#include <cstdint>

// The in-place transforms. Arrays are counted from 1: data[1] is the first
// value, and complex value k (1..nn) is data[2k-1] (real), data[2k] (imaginary).
// Data stay 32-bit floats; twiddles are carried in double by the recurrence
// w <- w + w * (cos(theta) - 1, sin(theta)), two sines per pass, none per
// butterfly. Neither direction scales. Lengths must be powers of two; every
// element touched must lie inside the caller's array. For lengths up to 8192
// complex values the twiddles and the bit reversal are kept, process-wide,
// from one call to the next of the same length: one caller at a time.
namespace fft_tool {

// Radix-2 decimation in time over nn complex values (2nn floats, data[1..2nn]).
// isign +1: Y_k = sum_j y_j e^{+2 pi i jk/nn}; -1: the same with e^{-...}.
void four1(float* data, int32_t nn, int32_t isign);

// 2n real values (data[1..2n]) and their spectrum, through one n-point four1.
// isign +1: the packed spectrum X_k = sum_j x_j e^{+2 pi i jk/2n}: X_0 in
// data[1], X_n in data[2], X_k in data[2k+1] (real), data[2k+2] (imaginary).
// isign -1: from that packing back to the 2n values, multiplied by n.
void realft(float* data, int32_t n, int32_t isign);

// The same two over arrays counted from 0 (d[0] is data[1]): how the drivers
// run them on the working array.
void Four1From0(float* d, int32_t nn, int32_t isign);
void RealftFrom0(float* d, int32_t n, int32_t isign);

}  // namespace fft_tool
