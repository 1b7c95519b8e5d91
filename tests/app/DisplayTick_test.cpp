#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "AppMain.h"
#include "AppTesting.h"
#include "DisplayTick.h"
#include "Draw2D.h"
#include "HandleEvent.h"
#include "HeadlessHome.h"

namespace {

using apptesting::Count;
using apptesting::kBlack;
using apptesting::Shown;

const QRgb kLeft = qRgb(32, 104, 32);
const QRgb kRight = qRgb(32, 32, 104);
const QRgb kMark = qRgb(230, 88, 99);

// The display with a track channel and no capture served (no driver runs):
// SampleBuffer holds whatever a test writes into it. Each test starts on a cleared canvas at x 0.
class DisplayTickTest : public testing::Test {
protected:
    static void SetUpTestSuite() { apptesting::StartWithoutSound(); }

    void SetUp() override {
        TrackChannel = NewObject<apptesting::RecordingChannel>();
        PlotX = 0.0f;
        ClearScreen();
        Flip(-1);
    }
    void TearDown() override { TrackChannel = nullptr; }

    // Frames 0 to 511 of SampleBuffer from `frame(k)`, which gives {left, right}.
    template <typename Frame>
    static void FillFrames(Frame frame) {
        for (int k = 0; k < 512; ++k) {
            const auto [left, right] = frame(k);
            SampleBuffer[2 * k] = left;
            SampleBuffer[2 * k + 1] = right;
        }
    }

    // The rows of column x, from y0 to y1 inclusive, that show `colour`.
    static std::set<int> RowsOf(QRgb colour, int x, int y0 = 0, int y1 = 479) {
        std::set<int> rows;
        for (int y = y0; y <= y1; ++y) {
            if (Shown(x, y) == colour) rows.insert(y);
        }
        return rows;
    }
    static int CountLit() {
        int n = 0;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 1024; ++x) n += Shown(x, y) != kBlack;
        }
        return n;
    }
};

TEST_F(DisplayTickTest, DotsShowEachFramesLeftAndRightOnTheirZeroLines) {
    // Values with distinct rows, none equal on both sides: no markers.
    FillFrames([](int k) { return std::pair{(k % 8 - 4) * 0.25f, -(k % 5) * 0.125f - 0.0625f}; });
    PlotX = 300.0f;
    DisplayTick();

    // All 512 frames of the tick lie in column 300 (300 + 0.512 < 301).
    EXPECT_EQ(RowsOf(kLeft, 300), (std::set<int>{20, 45, 70, 95, 120, 145, 170, 195}));
    EXPECT_EQ(RowsOf(kRight, 300), (std::set<int>{298, 311, 323, 336, 348}));
    EXPECT_EQ(Count(kLeft), 8);
    EXPECT_EQ(Count(kRight), 5);
    EXPECT_EQ(Count(kMark), 0);
    EXPECT_EQ(PlotX, 300.515625f) << "512 steps of 0.001, each rounded to a float";

    // A value of +1 lies 100 pixels below the zero line, -1 100 above it.
    FillFrames([](int) { return std::pair{1.0f, -1.0f}; });
    DisplayTick();
    EXPECT_EQ(Shown(300, 220), kLeft);
    EXPECT_EQ(Shown(300, 255), kRight);
}

TEST_F(DisplayTickTest, SilenceDrawsBothZeroLinesAndNoMarker) {
    FillFrames([](int k) { return std::pair{k % 2 == 0 ? 0.0f : -0.0f, 0.0f}; });
    for (int tick = 0; tick < 4; ++tick) DisplayTick();
    for (int x = 0; x <= 2; ++x) {
        EXPECT_EQ(RowsOf(kLeft, x), std::set<int>{120}) << x;
        EXPECT_EQ(RowsOf(kRight, x), std::set<int>{355}) << x;
    }
    EXPECT_EQ(Count(kMark), 0);
}

TEST_F(DisplayTickTest, MonoFramesAreMarkedOnBothTracesAndStereoFramesNot) {
    // Frame 0 is mono at 0.5, every other frame stereo.
    FillFrames([](int k) { return k == 0 ? std::pair{0.5f, 0.5f} : std::pair{0.25f, -0.25f}; });
    PlotX = 300.0f;
    DisplayTick();
    // The triangle around (293, y): vertices at 6, 126 and 246 degrees on the
    // 14 x 12 ellipse, truncated toward zero.
    for (const int y : {170, 405}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(Shown(299, y), kMark);
        EXPECT_EQ(Shown(288, y + 4), kMark);
        EXPECT_EQ(Shown(290, y - 6), kMark);
        for (int row = y - 8; row <= y + 8; ++row) EXPECT_NE(Shown(300, row), kMark) << "left of the frame's x";
    }
    EXPECT_EQ(PolyX[0], 299);
    EXPECT_EQ(PolyY[0], 405);
    EXPECT_EQ(PolyX[1], 288);
    EXPECT_EQ(PolyY[1], 409);
    EXPECT_EQ(PolyX[2], 290);
    EXPECT_EQ(PolyY[2], 399);
    const int marks = Count(kMark);
    EXPECT_GT(marks, 20);

    // A mono block marks every frame; the same triangles again here, since
    // all frames share one x and one value.
    FillFrames([](int) { return std::pair{0.5f, 0.5f}; });
    PlotX = 300.0f;
    ClearScreen();
    DisplayTick();
    EXPECT_EQ(Count(kMark), marks);

    // Stereo and silent frames: none.
    FillFrames([](int k) { return k % 2 == 0 ? std::pair{0.0f, 0.0f} : std::pair{0.5f, 0.5000001f}; });
    ClearScreen();
    DisplayTick();
    EXPECT_EQ(Count(kMark), 0);
}

TEST_F(DisplayTickTest, MarkersFollowTheirFramesAcrossTheTickAndNearTheLeftEdge) {
    // Frame 100 lies in column 100, frame 400 in column 101 (PlotX passes 101
    // near frame 250); every other frame is silent.
    FillFrames([](int k) {
        return k == 100 ? std::pair{0.5f, 0.5f} : k == 400 ? std::pair{-0.5f, -0.5f} : std::pair{0.0f, 0.0f};
    });
    PlotX = 100.75f;
    DrawSignalDots();
    const float afterDots = PlotX;
    DrawZodiMarks();
    EXPECT_EQ(PlotX, afterDots) << "the markers' pass ends where the dots' did";
    Flip(0);
    EXPECT_EQ(Shown(99, 170), kMark);   // vertex 0 of frame 100's marker, centred at x 93
    EXPECT_EQ(Shown(100, 70), kMark);   // and of frame 400's, centred at x 94
    EXPECT_NE(Shown(100, 170), kMark);

    // Near the left edge the vertices' x fall below 0 and are truncated toward
    // zero; what lies on the canvas is drawn.
    FillFrames([](int k) { return k == 0 ? std::pair{0.5f, 0.5f} : std::pair{0.0f, 0.0f}; });
    PlotX = 3.0f;
    DisplayTick();
    EXPECT_EQ(PolyX[0], 2);
    EXPECT_EQ(PolyX[1], -8);
    EXPECT_EQ(PolyX[2], -6);
    EXPECT_EQ(Shown(2, 405), kMark);
    EXPECT_EQ(Shown(2, 170), kMark);
}

TEST_F(DisplayTickTest, StarPolygonDrawsOnlyVerticesItComputed) {
    SetColor(255, 255, 255);
    // A triangle leaves vertex 1 in the table; one point must not use it.
    DrawStarPolygon(500.0f, 240.0f, 14.0f, 12.0f, 3, 6.0f);
    ClearScreen();
    for (const int points : {1, 0, -1, -360}) {
        DrawStarPolygon(500.0f, 240.0f, 14.0f, 12.0f, points, 6.0f);
        Flip(0);
        EXPECT_EQ(CountLit(), 0) << points << " point(s) draw nothing";
    }

    // Two points: a line to each vertex itself, so the two vertex pixels.
    DrawStarPolygon(500.0f, 240.0f, 20.0f, 20.0f, 2, 0.0f);
    Flip(0);
    EXPECT_EQ(Shown(510, 240), qRgb(255, 255, 255));
    EXPECT_EQ(Shown(490, 240), qRgb(255, 255, 255));

    // More points than the tables hold are taken as 360: a closed curve.
    ClearScreen();
    DrawStarPolygon(500.0f, 240.0f, 200.0f, 200.0f, 100000, 0.0f);
    Flip(0);
    EXPECT_EQ(PolyX[359], 599);
    EXPECT_EQ(PolyY[359], 238);
    EXPECT_EQ(Shown(600, 240), qRgb(255, 255, 255));
    EXPECT_EQ(Shown(500, 340), qRgb(255, 255, 255));
}

TEST_F(DisplayTickTest, WithATrackFromTheFirstTickTheTraceWrapsAtTheEndOfTick2017) {
    FillFrames([](int) { return std::pair{0.0f, 0.0f}; });
    float before = 0.0f;
    int tick = 0;
    do {
        before = PlotX;
        DisplayTick();
        ++tick;
        const float advance = PlotX - before;
        if (tick == 100) { EXPECT_NEAR(advance, 0.512f, 0.001f) << "below x 128"; }
        if (tick == 600) { EXPECT_NEAR(advance, 0.515625f, 0.0001f) << "from x 128 to 512"; }
        if (tick == 1500) { EXPECT_EQ(advance, 0.5f) << "from x 512 on"; }
    } while (PlotX != 0.0f && tick < 3000);
    EXPECT_EQ(tick, 2017);
    EXPECT_LT(before, PlotWrapX);
    EXPECT_EQ(Shown(300, 120), kBlack) << "the cleared canvas is shown at once";
}

TEST_F(DisplayTickTest, WithoutATrackNothingIsDrawnAndTheTraceStandsStill) {
    TrackChannel = nullptr;
    FillFrames([](int) { return std::pair{0.5f, 0.5f}; });
    PlotX = 40.0f;
    TickStartX = 0.0f;
    HandleEvent(apptesting::Event(TimerTick, FrameTimer));
    EXPECT_EQ(PlotX, 40.0f);
    EXPECT_EQ(TickStartX, 40.0f);
    EXPECT_EQ(Count(kLeft) + Count(kRight) + Count(kMark), 0);
}

}  // namespace
