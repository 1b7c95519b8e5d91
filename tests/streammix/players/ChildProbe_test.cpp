// The crash probe's child: its answer comes through a pipe, so a crash, a
// hang and every way the process may treat SIGCHLD give the right result.

#include "ChildProbe.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

#include "DumbPlayer.h"
#include "DumbPlayerTesting.h"
#include "TrackerModuleFixtures.h"

namespace {

int32_t Answers(const void* context) { return *static_cast<const int32_t*>(context); }
int32_t Crashes(const void*) {
    std::raise(SIGSEGV);
    return 1;
}
int32_t Divides(const void* context) {
    volatile int zero = *static_cast<const int32_t*>(context);
    return 100 / zero;
}
int32_t Hangs(const void*) {
    for (;;) pause();
}
int32_t Exits(const void*) { _exit(0); }
int32_t Throws(const void*) { throw std::runtime_error("thrown in the child"); }

// Reaps every child the moment it ends, as some programs' handlers do.
void ReapEveryChild(int) {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// Runs the test body with SIGCHLD ignored, then with a reaping handler, then
// as it was, restoring the process's own disposition afterwards.
template <typename Body>
void UnderEverySigchld(Body body) {
    struct sigaction before;
    sigaction(SIGCHLD, nullptr, &before);
    struct sigaction ignore = {}, reap = {};
    ignore.sa_handler = SIG_IGN;
    reap.sa_handler = ReapEveryChild;
    reap.sa_flags = SA_RESTART;
    const struct {
        const char* name;
        const struct sigaction* action;
    } dispositions[] = {{"ignored", &ignore}, {"reaped by a handler", &reap}, {"default", &before}};
    for (const auto& d : dispositions) {
        SCOPED_TRACE(std::string("SIGCHLD ") + d.name);
        sigaction(SIGCHLD, d.action, nullptr);
        body();
    }
    sigaction(SIGCHLD, &before, nullptr);
}

}  // namespace

TEST(ChildProbe, GivesTheChildsAnswerOrFailsForACrashOrAHang) {
    UnderEverySigchld([] {
        for (const int32_t answer : {0, 3, -1, INT32_MAX}) EXPECT_EQ(RunChildProbe(Answers, &answer, 3000), answer);
        const int32_t zero = 0;
        EXPECT_EQ(RunChildProbe(Crashes, nullptr, 3000), kChildProbeFailed);
        EXPECT_EQ(RunChildProbe(Divides, &zero, 3000), kChildProbeFailed);
        EXPECT_EQ(RunChildProbe(Exits, nullptr, 3000), kChildProbeFailed);  // ended without an answer
        EXPECT_EQ(RunChildProbe(Hangs, nullptr, 200), kChildProbeFailed);
    });
}

// A body that throws ends its child like a crash: the exception never comes
// back out of RunChildProbe in the child, where the caller's own code (its
// exit handlers, its buffered output) would run a second time.
TEST(ChildProbe, ABodyThatThrowsFailsWithoutTheChildReturningIntoTheCaller) {
    int returned[2];  // written only by a process that got back into this test
    ASSERT_EQ(pipe(returned), 0);
    int32_t result = 0;
    try {
        result = RunChildProbe(Throws, nullptr, 3000);
    } catch (...) {
        const char mark = 1;
        (void)!write(returned[1], &mark, 1);
        _exit(0);
    }
    close(returned[1]);
    char mark = 0;
    EXPECT_EQ(read(returned[0], &mark, 1), 0) << "the child came back into the caller";
    close(returned[0]);
    EXPECT_EQ(result, kChildProbeFailed);
}

// The tracker loader learns from its probe through the pipe: modules load
// whatever the process does with SIGCHLD, and damaged ones are still refused.
TEST(ChildProbe, TheTrackerLoaderAcceptsModulesWhateverTheProcessDoesWithSigchld) {
    const std::vector<uint8_t> modules[] = {trackerfixtures::MakeIt(), trackerfixtures::MakeMod(),
                                            trackerfixtures::MakeS3m()};
    const std::vector<uint8_t> garbage(3000, 0x3C);
    UnderEverySigchld([&] {
        for (const std::vector<uint8_t>& module : modules) {
            dumbtesting::PlayerPtr player = dumbtesting::Playing(module, 0);
            ASSERT_NE(player, nullptr);
            EXPECT_EQ(dumbtesting::Fill(*player, 4096).size(), 4096u);
        }
        IStreamMixStream* stream = StreamMix_OpenMemoryStream(garbage.data(), int32_t(garbage.size()));
        EXPECT_EQ(StreamMix_DumbLoader(stream), nullptr);
        StreamMix_CloseStream(stream);
    });
}
