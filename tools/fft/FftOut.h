#pragma once

// Printing the spectrum that fft left in the working array.
namespace fft_tool {

// Unpacks the spectrum (bin k at c[2k], c[2k+1] for k = 0..m/2; c needs m + 2
// places) and writes one line per output bin to standard output: bins 0,
// decimation, 2 decimation, ... up to m/2, floor(m / (2 decimation)) + 1
// lines. A line holds, tab-separated: the frequency i * fstep with -f; then
// the real and imaginary parts with -c (unnormalised); otherwise pow, or its
// square root without -P, and with -p the phase atan2(im, re). pow is norm^2
// times the sum of the squared magnitudes of `smooth` bins from the line's
// own (bins beyond m/2 count as zero), divided by smooth / decimation, or by
// 1 when that quotient is 0.
void fft_out();

}  // namespace fft_tool
