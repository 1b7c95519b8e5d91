#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>
#include <QTimer>

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "AppGlobals.h"
#include "AppMain.h"
#include "DebugLog.h"
#include "ExitHandlers.h"
#include "GuiModule.h"
#include "HeadlessHome.h"
#include "Notify.h"
#include "RuntimeModule.h"
#include "StandInAudioDriver.h"
#include "TAudioDriver.h"
#include "TStreamMixRtAudioDriver.h"

// Each way to end runs the real application in a child process, which must
// end with code 0 after the exit handlers ran: the audio driver is shut down
// before the engine's own clean-up, and the application's globals (here a
// track channel) are still standing after it.

namespace {

using testsupport::StandInAudioDriver;
using testsupport::StandInChannel;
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
    // Released after the engine's clean-up, it would write after that line.
    TrackChannel = NewObject<StandInChannel>();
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

// The end of the output when AppTerminate ended the program.
constexpr const char* kEndedOnRequest = "Running 0\ndriver shut down\nengine clean-up after 1 shutdown\\(s\\)\n$";

TEST(ExitPathsDeathTest, TheSystemsRequestToEndEndsWithCodeZeroAfterTheExitHandlers) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        EXPECT_EXIT(RunAppAndThen([signal] { kill(getpid(), signal); }), testing::ExitedWithCode(0),
                    std::string("driver started\n.*") + kEndedOnRequest)
            << strsignal(signal);
    }
    // From a thread of its own, as the system may deliver it.
    EXPECT_EXIT(RunAppAndThen([] { std::thread([] { kill(getpid(), SIGTERM); }).detach(); }),
                testing::ExitedWithCode(0), std::string("driver started\n.*") + kEndedOnRequest)
        << "SIGTERM on another thread";
}

// Sends SIGTERM once a modal dialog has opened (looked for on every pass of
// the message handling).
void TerminateOnceAModalDialogIsOpen() {
    auto* watch = new QTimer(QCoreApplication::instance());
    QObject::connect(watch, &QTimer::timeout, [watch] {
        if (QApplication::activeModalWidget() == nullptr) return;
        watch->stop();
        kill(getpid(), SIGTERM);
    });
    watch->start(0);
}

TEST(ExitPathsDeathTest, TheSystemsRequestToEndDismissesANoticeOrTheFileRequesterAndEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunAppAndThen([] {
                    TerminateOnceAModalDialogIsOpen();
                    Notify("a notice nobody answers");
                    std::fprintf(stderr, "notice gone\n");
                }),
                testing::ExitedWithCode(0), std::string("driver started\n.*notice gone\n") + kEndedOnRequest)
        << "a notice";
    EXPECT_EXIT(RunAppAndThen([] {
                    TerminateOnceAModalDialogIsOpen();
                    static_cast<QPushButton*>(LoadButton->Widget())->click();
                }),
                testing::ExitedWithCode(0), std::string("driver started\n.*") + kEndedOnRequest)
        << "the file requester";
}

TEST(ExitPathsDeathTest, ASecondRequestWhileEndingEndsAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An exit handler that does not come back; it runs before the driver's.
    const auto stuckWhileEnding = [] {
        AddExitHandler([] {
            std::fprintf(stderr, "ending\n");
            kill(getpid(), SIGTERM);
            for (;;) pause();
        });
        kill(getpid(), SIGTERM);
    };
    EXPECT_EXIT(RunAppAndThen(stuckWhileEnding), testing::KilledBySignal(SIGTERM), "driver started\n.*ending\n$");
}

TEST(ExitPathsDeathTest, ASignalTheProgramWasStartedToIgnoreStaysIgnored) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            signal(SIGHUP, SIG_IGN);
            RunAppAndThen([] {
                kill(getpid(), SIGHUP);
                QTimer::singleShot(100, [] { static_cast<QPushButton*>(ExitButton->Widget())->click(); });
            });
        },
        testing::ExitedWithCode(0), "driver started\n.*Running 1\n");
}

}  // namespace
