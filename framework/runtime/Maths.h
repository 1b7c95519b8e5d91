#pragma once

#include <cstdint>

// `value` truncated toward zero. Values beyond the int32_t range give the
// nearest end of it; NaN gives 0.
int32_t TruncateToInt(double value);

// Sine and cosine of an angle in degrees.
double SinDegrees(double degrees);
double CosDegrees(double degrees);
