#pragma once

#include <cstdint>

namespace fft_tool {

// Subtracts the least-squares straight line from c[0..n-1] in place (sums and
// slope in double, values stored back as floats). When the slope per sample
// lies beyond +-0.04 (strictly), writes "<pname>: (warning) possibly
// significant trend in input series" to standard error and goes on. A series
// of fewer than two values has no slope: it loses its mean only.
void detrend(float* c, int32_t n);

}  // namespace fft_tool
