#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "GuiModule.h"
#include "HeadlessHome.h"
#include "TEvent.h"

namespace {

// A process forked from the application without a new program (a crash
// probe's child) inherits the handlers: the system's request to end that
// child ends it as the signal does, and the application hears nothing of it.
TEST(TerminateSignals, EndAForkedChildAndReachNotTheApplication) {
    InitGuiDriverModule();  // watches the signals from here on
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            kill(getpid(), signal);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
            << strsignal(signal) << ": the child ended with status " << status;
    }
    PollSystem();
    EXPECT_EQ(MainEventQueue().Count(), 0) << "the application was asked to end";
}

}  // namespace
