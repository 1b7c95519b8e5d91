#include "DisplayTick.h"

#include <algorithm>

#include "AppGlobals.h"
#include "Draw2D.h"
#include "Maths.h"
#include "StreamMixOperations.h"

namespace {

void UseColour(const TraceColour& colour) { SetColor(colour.red, colour.green, colour.blue); }

// The y of a sample value on the trace whose zero line is at `zeroY`, computed
// in double precision and rounded once to a float.
float TraceY(float value, double zeroY) { return static_cast<float>(value * TraceScale + zeroY); }

// One step of the trace, stored as a float so that the position follows float
// arithmetic exactly.
void AdvancePlotX() { PlotX = PlotX + PlotStep; }

// Elements of SampleBuffer that a pass reads: SnapshotFrames counted as
// floats, so the first half of the frames asked for.
int32_t ElementsPerPass() { return TruncateToInt(SnapshotFrames); }

// Asks the engine for a copy of the next mixed block (SnapshotFrames frames)
// into SampleBuffer and returns the buffer as it stands now: the engine writes
// it only here, on this thread, with the block that served the previous
// request, so a pass reads one served block whole (or the zeros before the
// first) and never waits.
const float* CaptureTraceBlock() {
    RequestMixCapture(SampleBuffer.data(), TruncateToInt(SnapshotFrames));
    return SampleBuffer.data();
}

}  // namespace

void DisplayTick() {
    DrawSignalDots();
    DrawZodiMarks();
    RedrawGadget(ScopeCanvas);
    Flip(0);
    // Once per tick, after the flip: the last slice before the edge is shown
    // whole, and the cleared canvas at once.
    if (PlotX >= PlotWrapX) {
        PlotX = 0.0f;
        ClearScreen();
        Flip(-1);
    }
}

int32_t DrawSignalDots() {
    TickStartX = PlotX;
    if (!TrackChannel) return 0;
    const float* samples = CaptureTraceBlock();
    const int32_t elements = ElementsPerPass();
    for (int32_t i = 0; i < elements; i += 2) {
        UseColour(LeftDotColour);
        Plot(PlotX, TraceY(samples[i], LeftTraceY));
        UseColour(RightDotColour);
        Plot(PlotX, TraceY(samples[i + 1], RightTraceY));
        AdvancePlotX();
    }
    return 0;
}

int32_t DrawZodiMarks() {
    PlotX = TickStartX;
    if (!TrackChannel) return 0;
    const float* samples = CaptureTraceBlock();
    const int32_t elements = ElementsPerPass();
    for (int32_t i = 0; i < elements; i += 2) {
        const float left = samples[i];
        const float right = samples[i + 1];
        if (left == right && left != 0.0f) {
            UseColour(MarkColour);
            const int32_t x = TruncateToInt(PlotX);
            DrawZodiMark(x, TraceY(left, LeftTraceY));
            DrawZodiMark(x, TraceY(right, RightTraceY));
        }
        AdvancePlotX();
    }
    return 0;
}

int32_t DrawZodiMark(int32_t x, float y) {
    return DrawStarPolygon(static_cast<float>(x - 7), y, 14.0f, 12.0f, 3, 6.0f);
}

int32_t DrawStarPolygon(float cx, float cy, float width, float height, int32_t points, float start) {
    // One point has no second vertex to draw to.
    if (points < 2) return 0;
    // The vertex tables hold 360 entries after start-up (none before).
    points = std::min(points, static_cast<int32_t>(std::min(PolyX.size(), PolyY.size())));
    const float radiusX = width / 2.0f;
    const float radiusY = height / 2.0f;
    const int32_t spacing = 360 / points;
    for (int32_t k = 0; k < points; ++k) {
        const double angle = static_cast<double>(spacing * k) + start;
        PolyX[k] = TruncateToInt(cx + CosDegrees(angle) * radiusX);
        PolyY[k] = TruncateToInt(cy + SinDegrees(angle) * radiusY);
    }
    for (int32_t k = 0; k < points; ++k) {
        int32_t j = k + 2;
        if (j == points) j = 0;
        if (j == points + 1) j = 1;
        DrawLine(static_cast<float>(PolyX[k]), static_cast<float>(PolyY[k]), static_cast<float>(PolyX[j]),
                 static_cast<float>(PolyY[j]), 1);
    }
    return 0;
}
