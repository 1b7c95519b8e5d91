/*
 * Prints the spectrum that fft left in c, so m, norm and fstep must come from that same fft.
 */
#include "FftOut.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "FftState.h"

namespace fft_tool {

void fft_out() {
    // Moves bin m/2's real part out of realft's slot c[1], leaving bins 0 and m/2 with zero
    // imaginary parts.
    c[m] = c[1];
    c[m + 1] = 0.0f;
    c[1] = 0.0f;
    const int32_t quotient = smooth / decimation > 0 ? smooth / decimation : 1;
    for (int64_t i = 0; i <= m; i += 2 * static_cast<int64_t>(decimation)) {
        if (fflag != 0) std::printf("%g\t", static_cast<double>(i) * fstep);
        if (cflag != 0) {
            std::printf("%g\t%g\n", c[i], c[i + 1]);
            continue;
        }
        double sum = 0.0;
        // For example, with m 16, smooth 4 and decimation 2, the line at i 12 sums bins 6 to 8 and
        // the line at i 16 sums bin 8 alone, each divided by 2.
        for (int64_t k = i; k < i + 2 * static_cast<int64_t>(smooth) && k <= m; k += 2) {
            sum += static_cast<double>(c[k]) * c[k] + static_cast<double>(c[k + 1]) * c[k + 1];
        }
        const double pow = norm * norm * sum / quotient;
        std::printf("%g", Pflag != 0 ? pow : std::sqrt(pow));
        if (pflag != 0) std::printf("\t%g", std::atan2(static_cast<double>(c[i + 1]), static_cast<double>(c[i])));
        std::putchar('\n');
    }
}

}  // namespace fft_tool
