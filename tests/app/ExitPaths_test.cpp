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
#include "TAudioDriver.h"

// Each way to end runs the real application in a child process, which must
// end with code 0 after the exit handlers ran: the audio driver is shut down
// before the engine's own clean-up.

namespace {

int shutdowns = 0;

// Stands in for the engine's driver, which is not part of the program yet.
class StandInDriver : public TAudioDriver {
public:
    std::string Name() override { return "StreamMix RtAudio"; }
    int32_t Startup() override {
        std::fprintf(stderr, "driver started\n");
        return 1;
    }
    int32_t Shutdown() override {
        ++shutdowns;
        std::fprintf(stderr, "driver shut down\n");
        return 1;
    }
    Ref<TSound> CreateSound(const Ref<TAudioSample>&, int32_t) override { return nullptr; }
    Ref<TChannel> AllocChannel() override { return nullptr; }
};

// Stands for the engine's static clean-up, registered with std::atexit
// before the program's main body starts.
void EngineCleanup() { std::fprintf(stderr, "engine clean-up after %d shutdown(s)\n", shutdowns); }

[[noreturn]] void RunAppAndThen(std::function<void()> action) {
    std::atexit(EngineCleanup);
    FrameworkStartup(0, nullptr);
    InitRuntimeModule();
    InitGuiDriverModule();
    InitAudioModule();
    static const auto driver = NewObject<StandInDriver>();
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
