/*
 * Tests drawing on a canvas gadget through the current graphics: the fixture opens a window
 * holding a 64x48 canvas and makes the canvas's graphics current. Plot, DrawLine and ClearScreen
 * then work on a back buffer that only a Flip puts on screen. Each test grabs the canvas widget
 * and compares every pixel against a set expected in one colour, with all other pixels black.
 * Further tests record which parts a flip repaints, check colour clamping and drawing with no
 * graphics, and cover a canvas too large for an image and a missing graphics driver.
 */
#include <gtest/gtest.h>

#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>

#include <functional>
#include <limits>
#include <set>
#include <utility>

#include "Draw2D.h"
#include "GuiModule.h"
#include "HeadlessHome.h"
#include "TGadget.h"
#include "TGraphicsDriver.h"
#include "TraceDrawing.h"

namespace {

using Pixel = std::pair<int, int>;

// Opaque black: ExpectPixels wants this at every pixel not listed, so a cleared canvas must grab
// with full alpha.
constexpr QRgb kBlack = 0xff000000u;
// Non-finite coordinates, used to check that a plot or line with any of them draws nothing at all.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Every pixel of row `y` of the 64-pixel-wide test canvas.
std::set<Pixel> Row(int y) {
    // The 64 matches the canvas width set in SetUp, so this is the whole row a line clipped at
    // both edges should fill.
    std::set<Pixel> row;
    for (int x = 0; x < 64; ++x) row.insert({x, y});
    return row;
}

class CanvasTest : public testing::Test {
protected:
    void SetUp() override {
        InitGuiDriverModule();
        // The back-buffer flag is what keeps drawing off screen until a Flip, as the first test
        // checks.
        SetGraphicsDriver(Direct3D7Driver2D(), kGraphicsBackBuffer);
        window_ = CreateWindow("canvas", 0, 0, 200, 120, nullptr, kWindowTitled);
        canvas_ = CreateCanvas(5, 5, 64, 48, window_, kCanvasPlain);
        // From here every Plot, DrawLine, ClearScreen and Flip in a test goes to this canvas.
        SetGraphics(CanvasGraphics(canvas_));
    }
    void TearDown() override {
        // Graphics are unset before the window is freed, so the freed canvas is never left as the
        // drawing target.
        SetGraphics(nullptr);
        FreeGadget(window_);
    }

    // What the canvas shows on screen now.
    QImage Grab() { return canvas_->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // Every pixel of `image` is `colour` at `pixels` and black elsewhere.
    static void ExpectPixels(const QImage& image, const std::set<Pixel>& pixels, QRgb colour) {
        ASSERT_EQ(image.size(), QSize(64, 48));
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb want = pixels.count({x, y}) != 0 ? colour : kBlack;
                // ASSERT leaves this helper at the first wrong pixel, so one bad frame reports one
                // pixel rather than thousands.
                ASSERT_EQ(image.pixel(x, y), want) << "pixel " << x << ", " << y;
            }
        }
    }

    Ref<TGadget> window_, canvas_;
};

TEST_F(CanvasTest, FlipShowsPlotsInTheirColourAndNothingBefore) {
    ClearScreen();
    Flip(-1);
    SetColor(32, 104, 32);
    Plot(3.0f, 4.0f);
    Plot(10.75f, 20.5f);   // the pixel whose square holds the point
    Plot(-0.5f, 2.0f);     // off the canvas
    // Columns run 0 to 63, so x 64 is one past the last and is off the canvas like x -0.5.
    Plot(64.0f, 2.0f);
    ExpectPixels(Grab(), {}, kBlack);  // still on the back buffer

    // Only the two plots that fall on the canvas show: (3,4) and the pixel holding (10.75, 20.5).
    Flip(0);
    ExpectPixels(Grab(), {{3, 4}, {10, 20}}, qRgb(32, 104, 32));
}

TEST_F(CanvasTest, LinesReachTheirEndPixelOnlyWhenAsked) {
    struct Case {
        float x1, y1, x2, y2;
        int32_t withEnd;
        std::set<Pixel> pixels;
    };
    // Example: 0,0 to 6,2 steps down one row about every three columns, giving 7 pixels; the
    // reversed line gives the same set, so direction does not matter. withEnd 0 drops only the
    // last pixel (6,2).
    const Case cases[] = {
        {2, 2, 6, 2, 1, {{2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}}},
        {2, 2, 6, 2, 0, {{2, 2}, {3, 2}, {4, 2}, {5, 2}}},
        {4, 7, 4, 3, 1, {{4, 7}, {4, 6}, {4, 5}, {4, 4}, {4, 3}}},
        {1, 1, 4, 4, 1, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {0, 0, 6, 2, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}}},
        {6, 2, 0, 0, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}}},
        {5, 5, 5, 5, 1, {{5, 5}}},
        {-3, 1, 1, 1, 1, {{0, 1}, {1, 1}}},  // clipped at the edge
        {-1e30f, 1, 1e30f, 1, 1, Row(1)},    // far ends: the row across the canvas
        {kNaN, 1, 4, 1, 1, {}},
        {1, 1, 4, kInf, 1, {}},
    };
    for (const Case& c : cases) {
        // Each case starts from a cleared, flipped canvas, so pixels of an earlier case cannot
        // leak into this one.
        ClearScreen();
        SetColor(230, 88, 99);
        DrawLine(c.x1, c.y1, c.x2, c.y2, c.withEnd);
        Flip(0);
        SCOPED_TRACE(testing::Message() << "line " << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2
                                        << " end " << c.withEnd);
        ExpectPixels(Grab(), c.pixels, qRgb(230, 88, 99));
    }
}

// Flips do not erase the back buffer: the three plots, shown by two flips of either argument, all
// remain until ClearScreen.
TEST_F(CanvasTest, DrawingAccumulatesAcrossFlipsUntilCleared) {
    ClearScreen();
    SetColor(255, 255, 255);
    Plot(1, 1);
    Flip(0);
    Plot(2, 2);
    Flip(0);
    Plot(3, 3);
    Flip(-1);
    ExpectPixels(Grab(), {{1, 1}, {2, 2}, {3, 3}}, qRgb(255, 255, 255));

    ClearScreen();
    Flip(-1);
    ExpectPixels(Grab(), {}, kBlack);
}

// The parts of the canvas repainted, from the moment it is made.
class PaintRecorder : public QObject {
public:
    // The filter is installed at construction, so only paints after that point are recorded.
    explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
    QRegion Take() { return std::exchange(painted_, QRegion()); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Returning false lets the paint go on to the widget; the filter only watches.
        if (event->type() == QEvent::Paint) painted_ += static_cast<QPaintEvent*>(event)->region();
        return false;
    }

private:
    QRegion painted_;
};

// A flip should repaint the bounding box of what was drawn since the previous flip. Example: dots
// at (3,4) and (40,30) and a line from (10,20) to (12,25) span x 3 to 40 and y 4 to 30, hence
// QRegion(3, 4, 38, 27).
TEST_F(CanvasTest, AFlipRepaintsWhatWasDrawnSinceTheLastAndNothingWhenNothingWas) {
    PaintRecorder recorder(canvas_->Widget());
    ClearScreen();
    Flip(-1);
    PollSystem();
    EXPECT_EQ(recorder.Take(), QRegion(0, 0, 64, 48)) << "cleared: all of it";

    struct Case {
        const char* what;
        std::function<void()> draw;
        QRegion repainted;
    };
    const Case cases[] = {
        {"nothing drawn", [] {}, {}},
        {"a dot", [] { Plot(3.5f, 4.0f); }, QRegion(3, 4, 1, 1)},
        {"two dots and a line", [] {
             Plot(3, 4);
             Plot(40, 30);
             DrawLine(10, 20, 12, 25);
         }, QRegion(3, 4, 38, 27)},
        {"a line from far off the canvas", [] { DrawLine(-1e30f, 10, 1e30f, 11); }, QRegion(0, 10, 64, 2)},
        {"off the canvas only", [] {
             Plot(-1, 5);
             Plot(64, 5);
             DrawLine(-9, -9, -2, -5);
         }, {}},
    };
    for (const Case& c : cases) {
        SetColor(255, 255, 255);
        c.draw();
        // RedrawGadget before and after the flip must not widen the repainted part: in the
        // nothing-drawn case the region stays empty.
        RedrawGadget(canvas_);
        Flip(0);
        RedrawGadget(canvas_);
        // Paint events are only delivered while messages are handled, so they are counted after
        // this.
        PollSystem();
        EXPECT_EQ(recorder.Take(), c.repainted) << c.what;
    }
}

// SetColor clamps each channel: 300 becomes 255 and -5 becomes 0. With graphics unset, the plot,
// line, ClearScreen and Flip do nothing, so the (0,0) plot made earlier survives and shows after
// the graphics come back.
TEST_F(CanvasTest, ColoursAreTakenIntoRangeAndNothingDrawsWithoutGraphics) {
    ClearScreen();
    SetColor(300, -5, 128);
    Plot(kNaN, 1);
    Plot(2, -kInf);
    Plot(0, 0);
    SetGraphics(nullptr);
    Plot(1, 1);
    DrawLine(0, 5, 10, 5);
    ClearScreen();
    Flip(0);
    SetGraphics(CanvasGraphics(canvas_));
    Flip(0);
    ExpectPixels(Grab(), {{0, 0}}, qRgb(255, 0, 128));
}

TEST(CanvasTrace, ShowsExactlyTheImageOfEveryFlipOfTheRun) {
    const auto [window, canvas] = testsupport::OpenScopeCanvas("trace");
    testsupport::DrawTraceRun(canvas);

    const QImage shown = canvas->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage reference = QImage(QString::fromStdString(testsupport::TraceRunImagePath()))
                                 .convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(reference.size(), QSize(1024, 480)) << testsupport::TraceRunImagePath();
    // Exact image equality: a single pixel that differs from the stored reference fails the test.
    EXPECT_TRUE(shown == reference);
    SetGraphics(nullptr);
    FreeGadget(window);
}

TEST(CanvasTooLargeForAnImage, HasGraphicsOfNoPixelsThatDrawNothing) {
    InitGuiDriverModule();
    const Ref<TGadget> window = CreateWindow("huge", 0, 0, 100, 100, nullptr, kWindowTitled);
    // A 600000000-pixel-wide canvas still gets graphics, but they are 0 by 0; the draws below only
    // need to return.
    const Ref<TGadget> canvas = CreateCanvas(0, 0, 600000000, 2, window, kCanvasPlain);
    ASSERT_NE(canvas, nullptr);
    const Ref<TGraphics> graphics = CanvasGraphics(canvas);
    ASSERT_NE(graphics, nullptr);
    EXPECT_EQ(graphics->Width(), 0);
    EXPECT_EQ(graphics->Height(), 0);
    SetGraphics(graphics);
    Plot(5, 1);
    DrawLine(0, 0, 100, 1);
    ClearScreen();
    Flip(0);
    SetGraphics(nullptr);
    FreeGadget(window);
}

TEST(CanvasWithoutDriver, HasNoGraphics) {
    InitGuiDriverModule();
    // With no driver, neither a canvas nor a window gadget has graphics; the driver is set again
    // at the end so that later tests in this process still have one.
    SetGraphicsDriver(nullptr);
    const Ref<TGadget> window = CreateWindow("no driver", 0, 0, 100, 100, nullptr, kWindowTitled);
    const Ref<TGadget> canvas = CreateCanvas(0, 0, 50, 50, window, kCanvasPlain);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(CanvasGraphics(canvas), nullptr);
    EXPECT_EQ(CanvasGraphics(window), nullptr);
    SetGraphicsDriver(Direct3D7Driver2D(), kGraphicsBackBuffer);
    FreeGadget(window);
}

}  // namespace
