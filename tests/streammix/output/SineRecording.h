#pragma once

// What a recording of a pure sine shows: its frequency, and the 10 ms windows
// in which it is not that sine at the level played (a gap, a repeat, a skip,
// a jump or a change of level). Shared by the device test and the output
// benchmark.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace sinerecording {

constexpr size_t kWindowFrames = 441;  // 10 ms at 44,100 Hz
constexpr double kRate = 44100.0;
// Both the residual and the level must hold within this; the null sink
// stores 16-bit samples.
constexpr double kTolerance = 2e-3;

// One 10 ms window of one side that breaks the sine.
struct FaultyWindow {
    size_t start;          // first frame of the window
    double worstResidual;  // largest |x[n-1] + x[n+1] - 2 cos(w) x[n]| in it
    size_t worstAt;        // the frame where it is
    double peak;           // largest |x[n]| in it
};

struct SideReport {
    double hertz = 0.0;                // the frequency fitted to the whole side; 0 when silent
    std::vector<FaultyWindow> faulty;  // in order of start
};

// Checks side 0 (left) or 1 (right) of interleaved stereo frames against a
// sine of peak `level`. A pure sine obeys x[n-1] + x[n+1] = 2 cos(w) x[n] at
// every n: cos(w) is fitted over the whole side, then any gap, repeat or
// skip shows as a large residual where it happens. A window is faulty when a
// residual in it or its peak's distance from `level` exceeds kTolerance.
inline SideReport CheckSide(const std::vector<float>& interleaved, int side, double level) {
    std::vector<double> x;
    x.reserve(interleaved.size() / 2);
    for (size_t i = static_cast<size_t>(side); i < interleaved.size(); i += 2) x.push_back(interleaved[i]);

    SideReport report;
    double num = 0.0, den = 0.0;
    for (size_t n = 1; n + 1 < x.size(); ++n) {
        num += x[n] * (x[n - 1] + x[n + 1]);
        den += 2.0 * x[n] * x[n];
    }
    const double cosw = den > 0.0 ? std::clamp(num / den, -1.0, 1.0) : 1.0;
    if (den > 0.0) report.hertz = std::acos(cosw) * kRate / (2.0 * M_PI);

    for (size_t start = 0; start + kWindowFrames <= x.size(); start += kWindowFrames) {
        FaultyWindow w{start, 0.0, start, 0.0};
        for (size_t n = start; n < start + kWindowFrames; ++n) {
            w.peak = std::max(w.peak, std::fabs(x[n]));
            if (n == 0 || n + 1 >= x.size()) continue;
            const double residual = std::fabs(x[n - 1] + x[n + 1] - 2.0 * cosw * x[n]);
            if (residual > w.worstResidual) w.worstResidual = residual, w.worstAt = n;
        }
        if (w.worstResidual >= kTolerance || std::fabs(w.peak - level) > kTolerance) report.faulty.push_back(w);
    }
    return report;
}

// Gaps and jumps in a stereo recording of the sine: runs of consecutive
// faulty windows, on either side, each counted once.
inline int CountGaps(const std::vector<float>& interleaved, double level) {
    const size_t windows = interleaved.size() / 2 / kWindowFrames;
    std::vector<bool> bad(windows, false);
    for (int side = 0; side < 2; ++side) {
        for (const FaultyWindow& w : CheckSide(interleaved, side, level).faulty) bad[w.start / kWindowFrames] = true;
    }
    int gaps = 0;
    for (size_t i = 0; i < windows; ++i) {
        if (bad[i] && (i == 0 || !bad[i - 1])) ++gaps;
    }
    return gaps;
}

}  // namespace sinerecording
