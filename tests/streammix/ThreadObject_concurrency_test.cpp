/*
 * Runs ThreadObject on real threads. Construction starts a thread that runs the channel's
 * ThreadProc, and Join waits for it and returns that exit code, or 0 when called from the worker
 * itself or when no thread started. Destroying an unjoined object waits for its thread, and
 * SetPriority logs the nice difference the thread really has. BodyChannel hands each body its
 * ThreadObject through a promise, which Start fulfils once the object is built.
 */
#include "ThreadObject.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "IStreamMixChannel.h"
#include "TestSupport.h"
#include "ThreadsCannotStart.h"

namespace {

// A channel whose ThreadProc runs `body` with the ThreadObject that runs it
// (handed over once the object exists).
class BodyChannel : public IStreamMixChannel {
public:
    explicit BodyChannel(std::function<int32_t(ThreadObject&)> body) : body_(std::move(body)) {}
    void Start(ThreadObject& thread) { object_.set_value(&thread); }
    // The worker blocks here until Start supplies the object, so a body can call Join or
    // SetPriority on it.
    int32_t ThreadProc() override { return body_(*object_.get_future().get()); }

private:
    std::function<int32_t(ThreadObject&)> body_;
    std::promise<ThreadObject*> object_;
};

// With a thread id from gettid this reads that one thread's nice value on Linux. A higher nice
// value means a lower priority.
int NiceOf(pid_t id) { return getpriority(PRIO_PROCESS, static_cast<id_t>(id)); }

}  // namespace

TEST(ThreadObjectTest, JoinReturnsTheExitCodeOnceTheThreadEnds) {
    uint32_t selfJoin = 99;
    BodyChannel channel([&](ThreadObject& thread) {
        selfJoin = thread.Join();  // the worker cannot wait for itself
        return 7;
    });
    ThreadObject thread(&channel);
    ASSERT_TRUE(thread.Started());
    channel.Start(thread);
    EXPECT_EQ(thread.Join(), 7u);
    EXPECT_EQ(thread.running, 0);
    EXPECT_EQ(selfJoin, 0u);
    EXPECT_EQ(thread.Join(), 7u) << "a joined thread gives its code again at once";
}

TEST(ThreadObjectTest, AThreadThatCannotStartJoinsAtOnce) {
    IStreamMixChannel channel;
    // While this guard lives, thread creation is expected to fail, so the object reports not
    // started and Join returns 0 without waiting.
    testsupport::ThreadsCannotStart noThreads;
    ThreadObject thread(&channel);
    EXPECT_FALSE(thread.Started());
    EXPECT_FALSE(thread.IsCurrentThread());
    EXPECT_EQ(thread.Join(), 0u);
    EXPECT_EQ(thread.running, 0);
}

TEST(ThreadObjectTest, DestroyingAnUnjoinedObjectWaitsForItsThread) {
    std::atomic<bool> done{false};
    BodyChannel channel([&](ThreadObject&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        done = true;
        return 0;
    });
    {
        ThreadObject thread(&channel);
        channel.Start(thread);
    }
    EXPECT_TRUE(done);
}

TEST(ThreadObjectTest, TheStartRoutineLogsAndRunsTheChannel) {
    testsupport::LogCapture log;
    IStreamMixChannel plain;
    // A null channel and a base channel both give 0, and the entry line is logged for each call.
    EXPECT_EQ(ThreadProc(nullptr), 0u);
    EXPECT_EQ(ThreadProc(&plain), 0u);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"StreamMix: Entered ThreadProc", "StreamMix: Entered ThreadProc"}));
}

// Lowering is always allowed; raising only to a privileged process, and the
// log then shows the level the thread really has.
TEST(ThreadObjectTest, SetPriorityLogsTheLevelTheThreadHas) {
    // The measured value is the process nice minus the thread nice. Asking -1 and getting it moves
    // the thread from the process nice n to n + 1, so the result is -1.
    const int processNice = NiceOf(getpid());
    for (int32_t asked : {-1, 1}) {
        testsupport::LogCapture log;
        int32_t has = 0;
        BodyChannel channel([&](ThreadObject& thread) {
            thread.SetPriority(asked);
            has = processNice - NiceOf(gettid());
            return 0;
        });
        ThreadObject thread(&channel);
        channel.Start(thread);
        thread.Join();
        std::vector<std::string> lines = log.Lines();
        // The entry line comes from the start routine. It is dropped so that only the priority
        // line is compared.
        lines.erase(std::remove(lines.begin(), lines.end(), "StreamMix: Entered ThreadProc"), lines.end());
        EXPECT_EQ(lines, (std::vector<std::string>{"StreamMix: thread priority=" + std::to_string(has)})) << asked;
        // At nice 19 the thread cannot be lowered further, so the exact match is checked only
        // below that. A raise may be refused without privilege and then leaves 0.
        if (asked < 0 && processNice < 19) {
            EXPECT_EQ(has, asked);
        } else if (asked > 0) {
            EXPECT_TRUE(has == 0 || has == 1) << has;
        }
    }
}
