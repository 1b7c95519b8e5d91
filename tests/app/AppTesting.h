#pragma once

// What the application's tests share: a guard that fails the process when the
// program ends while tests run, events made as the GUI makes them, what the
// canvas shows, the About window opened as a user opens it, and a channel
// that records what the application asks of it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTimer>

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "AboutWindow.h"
#include "AppGlobals.h"
#include "AppMain.h"
#include "CanvasWidget.h"
#include "ExitHandlers.h"
#include "HandleEvent.h"
#include "TChannel.h"
#include "TEvent.h"
#include "TestSupport.h"

namespace apptesting {

// A handler that ends the program by mistake would end the test process with
// code 0, and so pass: fail loudly instead while the tests run.
class ExitGuard : public testing::Environment {
public:
    void SetUp() override {
        AddExitHandler([] {
            if (done) return;
            std::fprintf(stderr, "the program ended while the tests ran\n");
            std::_Exit(1);
        });
    }
    void TearDown() override { done = true; }

private:
    static inline bool done = false;
};

inline testing::Environment* const exitGuard = testing::AddGlobalTestEnvironment(new ExitGuard);

// The application's start-up where no sound server answers: the engine's
// driver cannot start, no capture is ever served, and nothing plays into the
// tests' shared server.
inline void StartWithoutSound() {
    static const testsupport::TempDir nowhere;
    setenv("PULSE_SERVER", ("unix:" + nowhere.file("native")).c_str(), 1);
    AppStartup();
}

inline Ref<TEvent> Event(int32_t id, Ref<Object> source, int32_t data = 0) {
    return NewObject<TEvent>(id, std::move(source), data);
}

// What the canvas shows (its last flip).
inline const QImage& ShownCanvas() { return static_cast<CanvasWidget*>(ScopeCanvas->Widget())->Front(); }
inline QRgb Shown(int x, int y) { return ShownCanvas().pixel(x, y); }

constexpr QRgb kBlack = 0xff000000u;

// Pixels of the canvas that show `colour`.
inline int Count(QRgb colour) {
    const QImage& shown = ShownCanvas();
    int n = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) n += shown.pixel(x, y) == colour;
    }
    return n;
}

// The About window while it is shown: the one window shown besides the
// main window; null when there is none.
inline QWidget* AboutWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget != mywin->Widget()) return widget;
    }
    return nullptr;
}

// Clicks the About button as a user does and runs `whileOpen` once the About
// window shows, from inside its loop; returns when ShowAbout does.
inline void WithAboutOpen(const std::function<void(QWidget*)>& whileOpen) {
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (QWidget* about = AboutWindow()) {
            watcher.stop();
            whileOpen(about);
        }
    });
    watcher.start();
    static_cast<QPushButton*>(AboutButton->Widget())->click();
    // The display timer runs: its ticks may come first.
    while (WaitEvent() != GadgetAction) ASSERT_EQ(EventSource(), FrameTimer);
    ASSERT_EQ(EventSource(), AboutButton);
    EXPECT_EQ(HandleEvent(CurrentEvent()), 0);
    EXPECT_FALSE(watcher.isActive()) << "the About window never showed";
}

// A channel that only records what it is asked.
class RecordingChannel : public TChannel {
public:
    int32_t Stop() override {
        ++stops;
        return 1;
    }
    int32_t SetPaused(int32_t paused) override {
        pauses.push_back(paused);
        return 1;
    }
    int32_t SetVolume(float volume) override {
        volumes.push_back(volume);
        return 1;
    }
    int32_t SetPan(float) override { return 1; }
    int32_t SetDepth(float) override { return 1; }
    int32_t SetRate(float) override { return 1; }
    int32_t Playing() override { return 0; }

    int stops = 0;
    std::vector<int32_t> pauses;
    std::vector<float> volumes;
};

}  // namespace apptesting
