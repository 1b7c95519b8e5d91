#pragma once

#include <cstdint>

// What each tick of the display timer draws on ScopeCanvas (the current
// graphics): the left and right samples of 512 frames of the latest captured
// block as dots, left above right, and a small triangle on both traces for
// each of those frames whose left and right values are exactly equal and not
// zero (mono content). The trace advances by PlotStep per frame, so about
// half a pixel per tick, and wraps to a cleared canvas at PlotWrapX. Without
// a track channel nothing is captured or drawn and the trace stands still.
// Main thread only.

// One display tick: DrawSignalDots, DrawZodiMarks, RedrawGadget on
// ScopeCanvas, Flip 0, then the wrap test: when PlotX has reached PlotWrapX it
// becomes 0 and the cleared canvas is shown at once (ClearScreen, Flip -1).
void DisplayTick();

// Sets TickStartX to PlotX; with a track channel, asks the engine for a copy
// of the next mixed block into SampleBuffer, without waiting for it, and
// plots frames 0 to 511 of what SampleBuffer holds now (a block served for
// an earlier request, or zeros before the first), PlotX advancing by
// PlotStep per frame. 0.
int32_t DrawSignalDots();
// Takes PlotX back to TickStartX; with a track channel, requests a capture
// again and marks the mono frames among frames 0 to 511 of SampleBuffer, at
// the x of their dots; PlotX ends where DrawSignalDots left it. 0.
int32_t DrawZodiMarks();
// The marker of one frame: a triangle with its vertices on a 14 x 12 ellipse
// centred 7 pixels left of (x, y), in the current colour. 0.
int32_t DrawZodiMark(int32_t x, float y);
// Lines between every second of `points` vertices spaced evenly on the
// ellipse of `width` x `height` centred at (cx, cy), the first at `start`
// degrees (y grows downwards, so angles turn clockwise on the screen), each
// vertex truncated toward zero; a star for 5 points, a triangle for 3. Points
// above 360 are taken as 360; fewer than 2 draw nothing. Fills PolyX and
// PolyY with the vertices. 0.
int32_t DrawStarPolygon(float cx, float cy, float width, float height, int32_t points, float start);

// The trace's constants: x advance per frame, pixels per unit of sample
// value, the zero lines of the two traces, and the colours.
constexpr float PlotStep = 0.001f;
constexpr double TraceScale = 100.0;
constexpr double LeftTraceY = 120.0;
constexpr double RightTraceY = 355.0;
struct TraceColour {
    int32_t red, green, blue;
};
constexpr TraceColour LeftDotColour{32, 104, 32};
constexpr TraceColour RightDotColour{32, 32, 104};
constexpr TraceColour MarkColour{230, 88, 99};
