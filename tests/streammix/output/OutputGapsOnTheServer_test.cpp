// The output's gap detection against the sound server's own account: a
// private PulseAudio server logs every underrun of a stream at debug level
// ("Implicit underrun of 'NAME'"), which is when the device really played a
// gap. A stream of 3 buffers (69.7 ms) is stalled on purpose: a stall the
// queue covers grows nothing and the server plays no gap; one it does not
// cover grows the stream once, and the server did play a gap. A stream of 6
// buffers (139 ms), of which the null sink keeps 90 ms queued, grows on a
// stall of 120 ms, which the queue its first fill measured (under 4 blocks)
// does not cover. A process stopped for longer than any buffering covers
// (Ctrl-Z, then fg) plays gaps but grows nothing, however often, and each
// stall is logged.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "OutputLog.h"
#include "PlayingChannel.h"
#include "RtAudioDriver.h"
#include "SoundServer.h"
#include "TestSupport.h"

namespace {

using testsupport::Within;

using soundserver::PrivateServer;
using soundserver::UseServer;

constexpr int kStartBuffers = 3;
const int kBufferMs = kStartBuffers * 1024 * 1000 / 44100;  // 69 (69.66)

using testsupport::Sleep;

// Stops this whole process for `ms` milliseconds, as Ctrl-Z and fg would:
// a child stops it, waits, and lets it go on.
void StopThisProcess(int ms) {
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        // Only async-signal-safe calls in the child of a threaded process.
        kill(parent, SIGSTOP);
        const timespec pause{ms / 1000, (ms % 1000) * 1'000'000L};
        nanosleep(&pause, nullptr);
        kill(parent, SIGCONT);
        _exit(0);
    }
    ASSERT_GT(child, 0);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

class OutputGapsOnTheServer : public testing::Test {
protected:
    size_t Underruns() const { return testsupport::CountOf(server.Log(), "underrun of '"); }

    PrivateServer server{"debug"};
    UseServer use{server.Address(), server.Dir()};
};

// What one stall did to a fresh stream: the underruns the server logged
// from the stall's start until 150 ms after it ended (the window), what the
// debug log said, and the stream's buffers then. `calm` when the server
// logged no underrun in the second before the stall nor in the 700 ms after
// the window: the machine did not stall the stream on its own around the
// stall made on purpose.
struct StallOutcome {
    bool calm = false;
    size_t underruns = 0;
    outputlog::Said said;
    int32_t buffers = 0;
};

TEST_F(OutputGapsOnTheServer, AStallGrowsTheStreamOnlyWhereTheDevicePlayedAGap) {
    enum Expected {
        kNoGapNoGrowth,     // the queue covers the stall
        kGapAndOneGrowth,   // it does not
        kGrowthOnlyOnAGap,  // it may or may not, by how full the queue was
    };
    struct Row {
        const char* name;
        int32_t buffers;  // the stream starts with
        int holdMs;       // the audio thread is held inside the mix this long
        Expected expected;
    };
    // A busy machine may stall the stream on its own; an attempt that was
    // not calm says nothing of the stall made on purpose and is made again.
    constexpr int kAttempts = 6;
    const auto stall = [this](int32_t buffers, int holdMs) {
        StallOutcome outcome;
        PlayingChannel sine(Sine(440.0, 0.5f, 44100));
        RtAudioDriver driver;
        driver.SetStartBuffers(buffers);
        testsupport::LogCapture log;
        const size_t atStart = Underruns();
        if (driver.Startup() != 1) return outcome;
        Sleep(1000);  // the queue is full
        const size_t beforeStall = Underruns();
        const bool calmBefore = beforeStall == atStart && driver.StreamBuffers() == buffers;
        sine.music->holdNextFillMs = holdMs;
        if (!Within(5, [&] { return sine.music->holdsEnded == 1; })) return outcome;
        Sleep(150);
        const size_t afterWindow = Underruns();
        outcome.buffers = driver.StreamBuffers();
        Sleep(700);
        outcome.calm = calmBefore && Underruns() == afterWindow;
        outcome.underruns = afterWindow - beforeStall;
        driver.Shutdown();
        outcome.said = outputlog::Read(log.Lines());
        return outcome;
    };
    for (const Row row : {Row{"half the buffer", kStartBuffers, kBufferMs / 2, kNoGapNoGrowth},
                          Row{"two thirds of the buffer", kStartBuffers, kBufferMs * 2 / 3, kGrowthOnlyOnAGap},
                          Row{"twice the buffer", kStartBuffers, 2 * kBufferMs, kGapAndOneGrowth},
                          Row{"past the queue of 6 buffers", 6, 120, kGapAndOneGrowth}}) {
        SCOPED_TRACE(row.name);
        StallOutcome outcome;
        for (int attempt = 0; attempt < kAttempts && !outcome.calm; ++attempt) outcome = stall(row.buffers, row.holdMs);
        ASSERT_TRUE(outcome.calm) << "the machine stalled the stream on its own in each of " << kAttempts
                                  << " attempts";
        EXPECT_TRUE(outcome.said.stallsMs.empty());
        switch (row.expected) {
            case kNoGapNoGrowth:
                EXPECT_EQ(outcome.underruns, 0u) << "the server played no gap";
                EXPECT_TRUE(outcome.said.growths.empty()) << "the stream did not grow";
                EXPECT_EQ(outcome.buffers, row.buffers);
                break;
            case kGapAndOneGrowth:
                EXPECT_GE(outcome.underruns, 1u) << "the server played a gap";
                EXPECT_EQ(outcome.said.growths, (std::vector<std::pair<int, int>>{{row.buffers, 2 * row.buffers}}))
                    << "the stream grew once";
                EXPECT_EQ(outcome.buffers, 2 * row.buffers);
                break;
            case kGrowthOnlyOnAGap:
                if (outcome.underruns == 0) {
                    EXPECT_TRUE(outcome.said.growths.empty()) << "the stream grew though the server played no gap";
                }
                break;
        }
    }
}

// A second's stop is a gap no buffering covers (20 buffers hold 464 ms):
// three of them leave the stream at its buffers, each logged. An attempt
// is calm when the server logged one underrun for each stop and none else.
TEST_F(OutputGapsOnTheServer, AStallNoBufferingCoversGrowsNothing) {
    constexpr int kStops = 3;
    constexpr int kStopMs = 1000;
    constexpr int kAttempts = 4;
    bool calm = false;
    for (int attempt = 0; attempt < kAttempts && !calm; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt + 1));
        PlayingChannel sine(Sine(440.0, 0.5f, 44100));
        RtAudioDriver driver;
        driver.SetStartBuffers(kStartBuffers);
        testsupport::LogCapture log;
        const size_t atStart = Underruns();
        ASSERT_EQ(driver.Startup(), 1);
        Sleep(1000);
        const size_t beforeStops = Underruns();
        for (int i = 0; i < kStops; ++i) {
            StopThisProcess(kStopMs);
            Sleep(1000);
        }
        const size_t underruns = Underruns() - beforeStops;
        const int32_t buffers = driver.StreamBuffers();
        EXPECT_EQ(driver.Shutdown(), 1);
        const outputlog::Said said = outputlog::Read(log.Lines());
        calm = beforeStops == atStart && underruns == kStops;
        if (!calm) continue;

        EXPECT_TRUE(said.growths.empty());
        EXPECT_EQ(buffers, kStartBuffers);
        ASSERT_EQ(said.stallsMs.size(), static_cast<size_t>(kStops)) << "each stall is logged";
        for (const int ms : said.stallsMs) EXPECT_GE(ms, kStopMs);
    }
    EXPECT_TRUE(calm) << "the machine stalled the stream on its own in each of " << kAttempts << " attempts";
}

}  // namespace
