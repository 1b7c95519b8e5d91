#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "DebugLog.h"
#include "ExitHandlers.h"
#include "HeadlessHome.h"
#include "ModuleOnce.h"
#include "Notify.h"
#include "RuntimeModule.h"
#include "StandInAudioDriver.h"
#include "TAudioDriver.h"

namespace {

int workDone = 0;
int nestedResults = 0;

int32_t InitNestingModule() {
    static ModuleOnce once;
    if (!once.Begin()) return 0;
    ++workDone;
    // The module's own set-up reaches its initialiser again.
    nestedResults += InitNestingModule() == 0 ? 1 : 0;
    return 0;
}

TEST(ModuleInitialiser, RunsItsWorkOnceAlsoWhenNested) {
    InitNestingModule();
    InitNestingModule();
    EXPECT_EQ(workDone, 1);
    EXPECT_EQ(nestedResults, 1);
}

// What follows ends processes: each case runs in a child process.

using testsupport::StandInAudioDriver;
using testsupport::StandInEngineCleanup;

// `withModules` false: only SetAudioDriver brings the audio module up.
void StartAudio(bool withModules = true) {
    std::atexit(StandInEngineCleanup);
    FrameworkStartup(0, nullptr);
    if (withModules) {
        InitRuntimeModule();
        InitAudioModule();
        InitAudioModule();
    }
    static const auto driver = NewObject<StandInAudioDriver>();
    if (SetAudioDriver("streammix rtaudio") != 1) std::abort();
}

void Say(const char* text) { std::fprintf(stderr, "%s\n", text); }

TEST(EndProgramDeathTest, RunsTheExitHandlersInReverseThenTheEngineCleanUpAndExitsWithZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* expected = "second\nfirst\ndriver shut down\nengine clean-up after 1 shutdown\\(s\\)\n$";

    EXPECT_EXIT(
        {
            StartAudio();
            AddExitHandler([] { Say("first"); });
            AddExitHandler([] { Say("second"); });
            EndProgram();
        },
        testing::ExitedWithCode(0), expected);

    // A handler that ends the program itself: the rest still run, each once.
    EXPECT_EXIT(
        {
            StartAudio();
            AddExitHandler([] { Say("first"); });
            AddExitHandler([] {
                Say("second");
                EndProgram();
            });
            EndProgram();
        },
        testing::ExitedWithCode(0), expected);

    // A plain std::exit from elsewhere still shuts the driver down before the
    // engine's clean-up, also when nothing but SetAudioDriver set audio up.
    EXPECT_EXIT(
        {
            StartAudio(false);
            AddExitHandler([] { Say("first"); });
            AddExitHandler([] { Say("second"); });
            std::exit(0);
        },
        testing::ExitedWithCode(0), expected);
}

// Sets a notice handler and a debug-log sink after the runtime came up, each
// with state of its own, and exits from a plain std::exit, with a handler
// that uses both.
[[noreturn]] void ExitWithNoticesInAHandler() {
    InitRuntimeModule();
    const std::string notices = "notice: ";
    const std::string log = "debug: ";
    SetNotifyHandler([notices](const std::string&, const std::string& text, bool) {
        std::fprintf(stderr, "%s%s\n", notices.c_str(), text.c_str());
    });
    SetDebugLogSink([log](const std::string& text) { std::fprintf(stderr, "%s%s\n", log.c_str(), text.c_str()); });
    AddExitHandler([] {
        Notify("driver stopped");
        DebugLog("bye");
    });
    std::exit(0);
}

TEST(EndProgramDeathTest, NoticesAndTheDebugLogStillWorkInHandlersRunByAPlainExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWithNoticesInAHandler(), testing::ExitedWithCode(0), "notice: driver stopped\ndebug: bye\n$");
}

}  // namespace
