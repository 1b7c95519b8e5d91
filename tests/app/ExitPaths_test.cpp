#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "AppGlobals.h"
#include "AppMain.h"
#include "DebugLog.h"
#include "ExitHandlers.h"
#include "GuiModule.h"
#include "HeadlessHome.h"
#include "RuntimeModule.h"
#include "StandInAudioDriver.h"
#include "TAudioDriver.h"
#include "TStreamMixRtAudioDriver.h"

// Each way to end runs the real application in a child process, which must
// end with code 0 after the exit handlers ran: the audio driver is shut down
// before the engine's own clean-up.

namespace {

using testsupport::StandInAudioDriver;
using testsupport::StandInEngineCleanup;

[[noreturn]] void RunAppAndThen(std::function<void()> action) {
    std::atexit(StandInEngineCleanup);
    FrameworkStartup(0, nullptr);
    InitRuntimeModule();
    InitGuiDriverModule();
    InitAudioModule();
    // The stand-in, made after the engine's driver, is the newer of the two
    // answering to "StreamMix RtAudio", so start-up selects it.
    InitRtAudioModule();
    static const auto driver = NewObject<StandInAudioDriver>();
    SetDebugLogSink([](const std::string& text) { std::fprintf(stderr, "debug: %s\n", text.c_str()); });
    AddExitHandler([] { std::fprintf(stderr, "Running %d\n", Running); });
    // Once the loop runs, and a few display ticks have gone by.
    QTimer::singleShot(100, std::move(action));
    AppMain();
    std::fprintf(stderr, "AppMain returned\n");
    std::abort();
}

TEST(ExitPathsDeathTest, EachWayEndsWithCodeZeroAfterTheExitHandlers) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* afterHandlers = "driver shut down\nengine clean-up after 1 shutdown\\(s\\)\n$";

    EXPECT_EXIT(RunAppAndThen([] { static_cast<QPushButton*>(ExitButton->Widget())->click(); }),
                testing::ExitedWithCode(0), std::string("driver started\n.*Running 1\n") + afterHandlers)
        << "the Exit button";

    EXPECT_EXIT(RunAppAndThen([] { mywin->Widget()->close(); }), testing::ExitedWithCode(0),
                std::string("driver started\n.*debug: Window mywin wants to be closed\nRunning 1\n") + afterHandlers)
        << "the main window's close box";

    EXPECT_EXIT(RunAppAndThen([] {
                    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
                }),
                testing::ExitedWithCode(0), std::string("driver started\n.*Running 0\n") + afterHandlers)
        << "the platform's request to end (AppTerminate)";
}

}  // namespace
