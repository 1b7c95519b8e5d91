/*
 * Checks the main window as started silently once for the whole suite: its title, fixed frame,
 * gadgets and the order they were created in, the volume slider's range, the display timer and the
 * canvas graphics. The later tests call HandleEvent directly with built events and read the canvas
 * as shown through Shown. They share global state (Running, PlotX, the back buffer), so a test
 * that sets Running to 0 sets it back to 1 before it ends. Only a display-timer tick while Running
 * is nonzero flips the back buffer. A last test saves a screenshot of the client area.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <cstdio>
#include <cstdlib>

#include "AppGlobals.h"
#include "AppMain.h"
#include "AppTesting.h"
#include "CanvasWidget.h"
#include "Draw2D.h"
#include "ExitHandlers.h"
#include "HandleEvent.h"
#include "HeadlessHome.h"
#include "Incbin.h"
#include "Notify.h"
#include "TAudioDriver.h"
#include "TEvent.h"
#include "TTimer.h"

namespace {

class AppWindowTest : public testing::Test {
protected:
    // Runs once per suite, so every test works on one window and one set of globals, and drawing
    // left by one test is still on the canvas for the next.
    static void SetUpTestSuite() { apptesting::StartWithoutSound(); }
};

using apptesting::Event;
using apptesting::kBlack;
using apptesting::Shown;

TEST_F(AppWindowTest, WindowTitleAndGadgetsMatchTheLayout) {
    QWidget* window = mywin->Widget();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle().toStdString(),
              "ZODI PHASEWELL V1.0     (<<<<< Only for 44.1k @ Wav/Flac/Ogg @ Stereo Tracks >>>>>)");
    EXPECT_EQ(window->frameGeometry(), QRect(48, 100, 1049, 585));
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "the window cannot be resized";
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(AppTitle, "ZODI PHASEWELL V1.0 By Velmar Audio");

    struct Row {
        Ref<TGadget> gadget;
        TGadget::Kind kind;
        QRect geometry;
        const char* text;
    };
    // The rows are listed in the order the gadgets must appear among the window's children; the
    // loop checks that order.
    const Row rows[] = {
        {ScopeCanvas, TGadget::Kind::Canvas, {9, 6, 1024, 480}, nullptr},
        {VolumeSlider, TGadget::Kind::Slider, {312, 508, 400, 64}, nullptr},
        {LoadButton, TGadget::Kind::Button, {51, 510, 190, 27}, "Load CD Quality Tracks (44.1k)"},
        {AboutButton, TGadget::Kind::Button, {790, 510, 80, 27}, "ABOUT"},
        {ExitButton, TGadget::Kind::Button, {910, 510, 80, 27}, "EXIT"},
    };
    const QObjectList& children = window->children();
    int order = 0;
    for (const Row& row : rows) {
        ASSERT_NE(row.gadget, nullptr);
        // Each row has a different x (9, 312, 51, 790, 910), so the trace tells which row failed.
        SCOPED_TRACE(row.geometry.x());
        EXPECT_EQ(row.gadget->GetKind(), row.kind);
        EXPECT_EQ(row.gadget->Widget()->parentWidget(), window);
        EXPECT_EQ(row.gadget->Widget()->geometry(), row.geometry);
        EXPECT_TRUE(row.gadget->Widget()->isVisible());
        // Created in the order of the table.
        const int index = static_cast<int>(children.indexOf(row.gadget->Widget()));
        // Each index must be greater than the one before it. A widget missing from the children
        // gets -1; with order still 0 that gives -1 > -1, which fails.
        EXPECT_GT(index, order - 1);
        order = index + 1;
        if (row.text != nullptr) {
            // The cast is made only for rows with text, and every such row is a Button.
            EXPECT_EQ(static_cast<QPushButton*>(row.gadget->Widget())->text().toStdString(), row.text);
            EXPECT_FALSE(static_cast<QPushButton*>(row.gadget->Widget())->isDefault());
        }
    }

    const auto* slider = static_cast<QSlider*>(VolumeSlider->Widget());
    EXPECT_EQ(slider->orientation(), Qt::Horizontal);
    EXPECT_EQ(slider->minimum(), 0);
    // The slider has 20 steps, from 0 to 19, and starts at the top.
    EXPECT_EQ(slider->maximum(), 19);
    EXPECT_EQ(slider->value(), 19);

    ASSERT_NE(FrameTimer, nullptr);
    EXPECT_EQ(FrameTimer->PeriodMs(), 16);
    // Drawing calls in later tests land on the scope canvas because its graphics are the current
    // ones.
    EXPECT_EQ(CurrentGraphics(), CanvasGraphics(ScopeCanvas));
    EXPECT_EQ(CurrentGraphics()->Width(), 1024);
    EXPECT_EQ(CurrentGraphics()->Height(), 480);
}

TEST_F(AppWindowTest, StartUpPreparesBuffersAndEmbeddedTextWithoutAnAudioDriver) {
    EXPECT_EQ(SampleBuffer, std::vector<float>(2048, 0.0f));
    EXPECT_EQ(PolyX, std::vector<int32_t>(360, 0));
    EXPECT_EQ(PolyY, std::vector<int32_t>(360, 0));
    EXPECT_EQ(IncbinLen("fft"), 18427);
    EXPECT_NE(IncbinData("fft"), nullptr);
    EXPECT_EQ(CurrentAudioDriver(), nullptr) << "the engine's driver did not start, and the window came up";
    EXPECT_EQ(TrackChannel, nullptr);
    EXPECT_EQ(PlotX, 0.0f);
    EXPECT_EQ(Running, 1);
}

TEST_F(AppWindowTest, OnlyTheDisplayTimersTickFlipsTheCanvas) {
    const Ref<TTimer> otherTimer = CreateTimer(10.0);
    SetColor(255, 255, 255);
    Plot(100, 100);  // on the back buffer only
    ASSERT_EQ(Shown(100, 100), kBlack);

    // None of these four events may flip the buffer: a foreign timer, a tick without a source, a
    // null event, and the display tick while Running is 0.
    HandleEvent(Event(TimerTick, otherTimer));
    HandleEvent(Event(TimerTick, nullptr));
    HandleEvent(nullptr);
    Running = 0;
    HandleEvent(Event(TimerTick, FrameTimer));
    Running = 1;
    EXPECT_EQ(Shown(100, 100), kBlack);

    HandleEvent(Event(TimerTick, FrameTimer));
    EXPECT_EQ(Shown(100, 100), qRgb(255, 255, 255)) << "the tick flips the back buffer";

    HandleEvent(Event(TimerTick, FrameTimer));
    EXPECT_EQ(Shown(100, 100), qRgb(255, 255, 255)) << "drawing is kept across ticks";
    EXPECT_EQ(PlotX, 0.0f) << "without a track the trace does not move";
}

TEST_F(AppWindowTest, TheTraceWrapsAtTheRightEdgeOnACleanCanvas) {
    SetColor(255, 255, 255);
    Plot(5, 5);
    // These x values lie on both sides of PlotWrapX. Below it, PlotX stays put because there is no
    // track, and the earlier drawing stays shown. At or above it, PlotX goes back to 0 and the
    // canvas is cleared, so the pixel is plotted again for the next value.
    for (const float x : {1022.9f, 1023.0f, 1023.08f}) {
        PlotX = x;
        HandleEvent(Event(TimerTick, FrameTimer));
        if (x < PlotWrapX) {
            EXPECT_EQ(PlotX, x);
            EXPECT_EQ(Shown(5, 5), qRgb(255, 255, 255));
        } else {
            EXPECT_EQ(PlotX, 0.0f) << x;
            EXPECT_EQ(Shown(5, 5), kBlack) << "cleared and shown at once";
            Plot(5, 5);
        }
    }
}

TEST_F(AppWindowTest, EventsOfOtherSourcesAndKindsDoNothing) {
    const Ref<TGadget> other = CreateWindow("other", 0, 0, 200, 100, nullptr, kWindowTitled);
    const Ref<TGadget> otherButton = CreateButton("EXIT", 10, 10, 80, 27, other, kButtonPush);
    const Ref<TTimer> otherTimer = CreateTimer(60.0);
    // The events cover closes of other windows, actions from gadgets other than the window's
    // buttons, ticks from timers other than FrameTimer, and bare numeric ids. Each one must return
    // 0.
    const Ref<TEvent> events[] = {
        Event(WindowClose, other),          Event(WindowClose, ScopeCanvas),  Event(WindowClose, nullptr),
        Event(GadgetAction, otherButton),   Event(GadgetAction, other),       Event(GadgetAction, ScopeCanvas),
        Event(GadgetAction, mywin),         Event(GadgetAction, FrameTimer),  Event(GadgetAction, nullptr),
        Event(TimerTick, otherTimer),       Event(TimerTick, ExitButton),
        Event(1025, mywin, 27),             Event(1026, ExitButton),          Event(8194, ExitButton),
        Event(8196, VolumeSlider, 5),       Event(0, nullptr),                Event(16385, mywin),
    };
    for (const Ref<TEvent>& event : events) EXPECT_EQ(HandleEvent(event), 0) << "id " << event->id;
    // Ending the program now would have failed this test through the guard.
    Running = 0;
    EXPECT_EQ(HandleEvent(Event(GadgetAction, ExitButton)), 0) << "nothing runs once Running is 0";
    EXPECT_EQ(HandleEvent(Event(AppTerminate, nullptr)), 0);
    Running = 1;
    // None of the events above moved the volume slider from its starting value of 19.
    EXPECT_EQ(SliderValue(VolumeSlider), 19);
    FreeGadget(other);
}

TEST_F(AppWindowTest, ScreenshotOfTheMainWindow) {
    // The client area: the platform draws the frame around it.
    const QImage shot = mywin->Widget()->grab().toImage();
    // grab captures only the client area, so the image has the widget's size and not the frame's.
    ASSERT_EQ(shot.size(), mywin->Widget()->size());
    const QString path = QFileInfo("stereo-monitor-main-window.png").absoluteFilePath();
    ASSERT_TRUE(shot.save(path, "PNG")) << path.toStdString();
    std::printf("main window screenshot: %s\n", path.toStdString().c_str());
    // The saved file is read back to confirm that it was written as a readable image of the same
    // size.
    EXPECT_EQ(QImage(path).size(), shot.size());
}

}  // namespace
