/*
 * Fits a least-squares line to the float series, with time measured from the series' centre so the
 * slope needs only centred sums, subtracts it in place, and warns on stderr, prefixed by pname,
 * when the slope exceeds 0.04.
 */
#include "Detrend.h"

#include <cstdio>

#include "FftState.h"

namespace fft_tool {

void detrend(float* c, int32_t n) {
    if (n < 1) return;
    double sum = 0.0;
    double moment = 0.0;  // sum of t_i c_i, t_i = i - (n-1)/2
    double spread = 0.0;  // sum of t_i^2
    const double centre = (n - 1) / 2.0;
    for (int32_t i = 0; i < n; ++i) {
        const double t = i - centre;
        sum += c[i];
        moment += t * c[i];
        spread += t * t;
    }
    // For n = 1, spread is 0, so the slope is 0 and only the mean is removed.
    const double b = spread > 0 ? moment / spread : 0.0;
    const double a = sum / n - b * centre;
    for (int32_t i = 0; i < n; ++i) c[i] = static_cast<float>(c[i] - b * i - a);
    if (b < -0.04 || b > 0.04) std::fprintf(stderr, "%s: (warning) possibly significant trend in input series\n", pname);
}

}  // namespace fft_tool
