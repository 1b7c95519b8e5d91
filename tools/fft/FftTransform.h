#pragma once

#include <cstdint>

// The two drivers the tool runs, over the tool state (FftState.h). Neither
// allocates or opens anything.
namespace fft_tool {

// The transform length for `count` values, 1 <= count <= len: the smallest
// power of two >= count, found by halving from len, and at least 2 (one value
// is transformed as two, the second zero).
int32_t TransformLength(int32_t count);

// Forward transform of c[0..n-1], 1 <= n <= len, with c[n..] zero up to the
// transform length. Zero-means (zflag 1) and detrends (zflag 2) the n values,
// sets m = TransformLength(n), applies the window over all m positions
// (summing it into wsum, else wsum = m), sets norm = sqrt(2 / (wsum * n)),
// fstep = freq / (2m) when fflag is set, and leaves the packed spectrum in
// c[0..m-1]. The positions beyond n stay zero until the window and transform.
void fft();

// Inverse transform of the n values in c as printed by one forward transform:
// n = m + 2 with m a power of two >= 2 and m + 2 <= len + 2 (the caller checks
// with IsSpectrumCount). iflag 1: rectangular pairs (from -c); -1: polar pairs
// (from -p, phases in radians; the phases of bins 0 and m/2 are ignored).
// Prints the m samples on standard output, one "%g" per line. Leaves n = m.
void ifft();

// True when `count` values are the printed form of one transform: count - 2
// a power of two of at least 2.
bool IsSpectrumCount(int32_t count);

}  // namespace fft_tool
