/*
 * Runs the main window on Xvfb under openbox, started once for the suite. If that start fails,
 * Start returns a non-empty reason and every test is skipped with it. The first test waits until
 * openbox has framed the window at the same outer rectangle that the offscreen tests expect. It
 * then works out the client area from the frame margins and checks where each gadget sits. The
 * second test draws a trace run on the canvas and polls the server's screen pixels until they
 * match a reference image.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <string>

#include "AppGlobals.h"
#include "AppMain.h"
#include "AppTesting.h"
#include "Draw2D.h"
#include "GuiModule.h"
#include "HeadlessHome.h"
#include "TraceDrawing.h"
#include "XDesktop.h"

// The application's main window on a real X server (Xvfb) under a window
// manager (openbox), where the frame is the manager's, not Qt's: skipped
// where neither can be started.

namespace {

using xdesktop::PlacementOf;
using xdesktop::RunUntil;

class DesktopWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        desktop_ = new xdesktop::XDesktop();
        noDesktop_ = desktop_->Start(xdesktop::XDesktop::Manager::Openbox);
        // A non-empty reason means there is no desktop. Returning here leaves Qt's platform and
        // the application unstarted, so SetUp skips each test.
        if (!noDesktop_.empty()) return;
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        // Silent, like the other window tests: the shared sound server is the
        // device tests' alone.
        apptesting::StartWithoutSound();
    }
    static void TearDownTestSuite() {
        delete desktop_;  // the application's windows stay; nothing draws on them any more
        desktop_ = nullptr;
    }
    void SetUp() override {
        if (!noDesktop_.empty()) {
            GTEST_SKIP() << "No X server with a window manager could be started here (" << noDesktop_
                         << "); the window is tested on Qt's offscreen platform only.";
        }
    }

    static inline xdesktop::XDesktop* desktop_ = nullptr;
    static inline std::string noDesktop_;
};

TEST_F(DesktopWindowTest, TheOuterFrameHasTheWindowsSizeAndTheGadgetsTheirPlaces) {
    QWidget* window = mywin->Widget();
    ASSERT_NE(window, nullptr);
    const QRect outer(48, 100, 1049, 585);
    // Framed, and fitted to the frame's borders.
    ASSERT_TRUE(RunUntil("openbox to frame the main window at its place", [&] {
        // The frame margins stay null until the manager has framed the window, and framing and
        // placement arrive asynchronously, so all three conditions are polled together.
        return !window->windowHandle()->frameMargins().isNull() && PlacementOf(window).frame == outer &&
               window->frameGeometry() == outer;
    })) << "frame " << PlacementOf(window).frame.width() << " x " << PlacementOf(window).frame.height() << " at "
        << PlacementOf(window).frame.x() << ", " << PlacementOf(window).frame.y();

    const QMargins borders = window->windowHandle()->frameMargins();
    // Borders of 1, 24, 1 and 1 would give a client area of 1047 x 560 at 49, 124.
    const QRect client = outer.marginsRemoved(borders);
    EXPECT_EQ(window->geometry(), client);
    EXPECT_EQ(PlacementOf(window).client, client) << "the X server has the client area where Qt has it";
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "the window cannot be resized";
    std::printf("frame borders: left %d, top %d, right %d, bottom %d; client area %d x %d\n", borders.left(),
                borders.top(), borders.right(), borders.bottom(), client.width(), client.height());

    struct Row {
        Ref<TGadget> gadget;
        QRect geometry;
    };
    const Row rows[] = {
        {ScopeCanvas, {9, 6, 1024, 480}},     {VolumeSlider, {312, 508, 400, 64}}, {LoadButton, {51, 510, 190, 27}},
        {AboutButton, {790, 510, 80, 27}},    {ExitButton, {910, 510, 80, 27}},
    };
    for (const Row& row : rows) {
        ASSERT_NE(row.gadget, nullptr);
        EXPECT_EQ(row.gadget->Widget()->geometry(), row.geometry);
        // geometry is relative to the parent, while mapTo gives the position within the window
        // itself, so nested placement is checked too.
        EXPECT_EQ(row.gadget->Widget()->mapTo(window, QPoint(0, 0)), row.geometry.topLeft());
        EXPECT_TRUE(row.gadget->Widget()->isVisible());
    }
}

TEST_F(DesktopWindowTest, TheServerShowsTheCanvasExactlyAsFlipped) {
    QWidget* canvas = ScopeCanvas->Widget();
    // The window is drawn on only after it is exposed; before that the server may hold no pixels
    // for it.
    ASSERT_TRUE(RunUntil("the main window to be exposed", [&] { return canvas->window()->windowHandle()->isExposed(); }));
    const QImage reference =
        QImage(QString::fromStdString(testsupport::TraceRunImagePath())).convertToFormat(QImage::Format_RGB32);
    // The reference must have the canvas's size, or the comparison below could never succeed.
    ASSERT_EQ(reference.size(), QSize(1024, 480)) << testsupport::TraceRunImagePath();

    testsupport::DrawTraceRun(ScopeCanvas);
    // What the X server holds in the canvas's place on the screen.
    const auto onServer = [&] { return xdesktop::ScreenPixels(QRect(canvas->mapToGlobal(QPoint(0, 0)), QSize(1024, 480))); };
    // The streamed message, which saves the picture, is evaluated only when the expectation fails.
    EXPECT_TRUE(RunUntil("the screen to show the flipped canvas", [&] { return onServer() == reference; }))
        << "the screen differs from the flipped image (saved as trace-run-on-x.png)"
        << onServer().save("trace-run-on-x.png", "PNG");
}

}  // namespace
