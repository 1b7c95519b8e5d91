/*
 * Number helpers: a truncation that clamps instead of overflowing, and sine and cosine taking
 * degrees.
 */
#include "Maths.h"

#include <cmath>
#include <limits>

int32_t TruncateToInt(double value) {
    if (std::isnan(value)) return 0;
    // For example 3e9 gives 2147483647, where a plain cast would be undefined.
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

double SinDegrees(double degrees) { return std::sin(degrees * (M_PI / 180.0)); }

double CosDegrees(double degrees) { return std::cos(degrees * (M_PI / 180.0)); }
