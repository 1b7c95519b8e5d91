// The output's buffering against gaps, on the null sink: a gap made on
// purpose (the audio thread held back inside the mix) makes a small stream
// grow, and the device goes on playing the track frame after frame, having
// lost or repeated nothing; the main thread can shut the driver down, start
// it again or destroy it at any moment of a growth, after which the mix is
// never called, the stream goes from the server, and the output and its
// threads go.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "OutputLog.h"
#include "PlayingChannel.h"
#include "RtAudioDriver.h"
#include "SoundServer.h"
#include "TestSupport.h"
#include "TrackRecording.h"

namespace {

using testsupport::Within;

using Clock = std::chrono::steady_clock;

constexpr int kRate = 44100;

using testsupport::Sleep;


class OutputGrowthTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(soundserver::ServerAnswers()) << soundserver::NoServerHelp(); }
};

// Two seconds of noise loop while three are recorded; a second into the
// recording the audio thread stalls inside the mix for longer than the
// stream's queue. A stream of 3 buffers grows (doubling; a busy machine may
// make it grow further on its own), and the recording is the track, frame
// after frame, silent for the gap, with nothing lost or repeated; started
// again, the stream keeps its buffers. A stream of 20 does not grow (the
// sound server then resumes it as it does after any gap, skipping a few
// frames). A busy machine may also stall a stream on its own for less than
// its queue's whole buffer, which the server can resume the same way: a
// recording with a gap besides the one made on purpose says nothing of the
// growth, and is made again.
TEST_F(OutputGrowthTest, AGapGrowsASmallStreamAndPlaybackGoesOnFrameByFrame) {
    struct Row {
        int32_t startBuffers;
        int32_t holdMs;  // well past what the stream keeps queued
        bool grows;
    };
    constexpr int kAttempts = 4;
    const std::vector<float> noise = trackrecording::Noise(2 * kRate, 7);
    for (const Row row : {Row{3, 400, true}, Row{20, 600, false}}) {
        SCOPED_TRACE(row.startBuffers);
        bool calm = false;
        for (int attempt = 0; attempt < kAttempts && !calm; ++attempt) {
            SCOPED_TRACE("attempt " + std::to_string(attempt + 1));
            PlayingChannel track(noise);
            RtAudioDriver driver;
            driver.SetStartBuffers(row.startBuffers);
            testsupport::LogCapture log;
            ASSERT_EQ(driver.Startup(), 1);
            Sleep(500);

            std::vector<float> recording;
            std::thread recorder([&recording] { recording = soundserver::RecordMonitor(3 * kRate); });
            Sleep(1000);
            track.music->holdNextFillMs = row.holdMs;
            recorder.join();
            const std::vector<std::pair<int, int>> growths = outputlog::Read(log.Lines()).growths;
            const int32_t buffers = driver.StreamBuffers();
            EXPECT_EQ(driver.Shutdown(), 1);
            EXPECT_TRUE(Within(5, [] { return soundserver::SinkInputs().empty(); })) << "the stream is closed";
            EXPECT_EQ(track.music->holdsEnded, 1);

            ASSERT_EQ(recording.size(), 2u * 3 * kRate);
            const trackrecording::Walk walk = trackrecording::WalkRecording(recording, noise);
            calm = !row.grows || walk.silentRuns == 1;
            if (!calm) continue;
            EXPECT_EQ(walk.leadingSilence, 0) << "the recording starts inside the track";
            EXPECT_GE(walk.longestSilence, kRate / 5) << "the gap made on purpose";
            if (!row.grows) {
                EXPECT_TRUE(growths.empty());
                EXPECT_EQ(buffers, 20);
                continue;
            }
            ASSERT_FALSE(growths.empty()) << "the stream grew";
            EXPECT_EQ(growths.front(), std::make_pair(3, 6));
            for (size_t i = 0; i < growths.size(); ++i) {
                EXPECT_EQ(growths[i].second, std::min(2 * growths[i].first, 20)) << "growth " << i << " doubles";
                if (i > 0) {
                    EXPECT_EQ(growths[i].first, growths[i - 1].second) << "growth " << i << " goes on";
                }
            }
            // (Read after the log: a growth under way since may have raised it.)
            EXPECT_GE(buffers, growths.back().second) << "the stream plays with the grown buffers";
            EXPECT_EQ(walk.breaks, 0) << "no frame lost, repeated or changed";
            EXPECT_GE(walk.matchedAfterLongest, kRate) << "the track plays on after the gap";

            ASSERT_EQ(driver.Startup(), 1);
            EXPECT_GE(driver.StreamBuffers(), buffers) << "a later start keeps the growth";
        }
        EXPECT_TRUE(calm) << "the machine stalled the stream on its own in each of " << kAttempts << " attempts";
    }
}

// Where a growth stood when the main thread acted.
enum class Moment { kNotAsked, kUnderWay, kDone };
// The held callback asks for its growth microseconds after the hold ends:
// the main thread, which looks every 10 ms, may act before that only when it
// acts at once.
constexpr int kAskedWithinMs = 10;

Moment MomentOf(const std::weak_ptr<const RtAudioOutput>& output) {
    const std::shared_ptr<const RtAudioOutput> now = output.lock();
    if (!now) throw std::logic_error("the driver holds no output");
    if (now->GrowthUnderWay()) return Moment::kUnderWay;
    return now->Buffers() > 3 ? Moment::kDone : Moment::kNotAsked;
}

// The threads of this process.
size_t Threads() {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++count;
    }
    return count;
}

// Holds the audio thread inside the mix for longer than a stream of 3
// buffers holds (so a growth starts as the held callback ends), and returns
// `afterHoldMs` after the hold ended.
void HoldAndWait(testsupport::ScriptedMusic& music, int afterHoldMs) {
    const int32_t holds = music.holdsEnded;
    Sleep(300);
    music.holdNextFillMs = 150;
    ASSERT_TRUE(Within(5, [&] { return music.holdsEnded > holds; }));
    Sleep(afterHoldMs);
}

// Shutdown, and at once a Startup (the driver takes a fresh audio interface
// when a growth was under way), at every moment of a growth, every 2 ms
// from the end of the hold on: each Startup succeeds and plays, and an
// output let go of is freed within a second, its growth thread gone (none
// is left inside RtAudio while the next instance probes and opens).
TEST_F(OutputGrowthTest, ShutdownAndStartupAtOnceAtAnyMomentOfAGrowth) {
    const std::vector<float> noise = trackrecording::Noise(kRate / 2, 11);
    PlayingChannel track(noise);
    RtAudioDriver driver;
    driver.SetStartBuffers(3);
    ASSERT_EQ(driver.Startup(), 1);
    std::set<Moment> moments;
    for (int afterHoldMs = 0; afterHoldMs <= 120; afterHoldMs += 2) {
        SCOPED_TRACE("shut down " + std::to_string(afterHoldMs) + " ms after the hold");
        ASSERT_NO_FATAL_FAILURE(HoldAndWait(*track.music, afterHoldMs));
        const std::weak_ptr<const RtAudioOutput> old = driver.Output();
        const Moment moment = MomentOf(old);
        moments.insert(moment);
        EXPECT_TRUE(moment != Moment::kNotAsked || afterHoldMs < kAskedWithinMs)
            << "the hold asked for a growth (the output " << (old.lock()->Lost() ? "is lost" : "plays") << " with "
            << old.lock()->Buffers() << " buffers)";
        EXPECT_EQ(driver.Shutdown(), 1);
        driver.SetStartBuffers(3);  // the next round starts small again
        ASSERT_EQ(driver.Startup(), 1);

        if (driver.Output().lock() != old.lock()) {
            EXPECT_TRUE(Within(1, [&] { return old.expired(); })) << "the output let go of is freed";
        }
        const int32_t fills = track.music->fills;
        EXPECT_TRUE(Within(5, [&] { return track.music->fills > fills + 2; })) << "the new stream mixes";
        EXPECT_TRUE(Within(5, [] { return soundserver::SinkInputs().size() == 1; })) << "one stream on the server";
    }
    EXPECT_TRUE(moments.count(Moment::kUnderWay)) << "the sweep met a growth under way";
    EXPECT_TRUE(moments.count(Moment::kDone)) << "the sweep met a growth done";
}

// Shutdown, or destruction, at every moment of a growth, every 5 ms from the
// end of the hold on (the two take turns): once either returns the mix is
// not called, the stream leaves the server and, once the driver is gone, so
// are the output and every thread it started.
TEST_F(OutputGrowthTest, TheOutputEndsSafelyAtAnyMomentOfAGrowth) {
    enum Action { kShutdown, kDestroy };
    const std::vector<float> noise = trackrecording::Noise(kRate / 2, 11);
    PlayingChannel track(noise);
    const size_t threadsBefore = Threads();
    std::set<std::pair<Action, Moment>> moments;
    for (int afterHoldMs = 0; afterHoldMs <= 150; afterHoldMs += 5) {
        const Action action = (afterHoldMs / 5) % 2 == 0 ? kShutdown : kDestroy;
        SCOPED_TRACE(std::string(action == kShutdown ? "shut down " : "destroyed ") + std::to_string(afterHoldMs) +
                     " ms after the hold");
        auto driver = std::make_unique<RtAudioDriver>();
        driver->SetStartBuffers(3);
        ASSERT_EQ(driver->Startup(), 1);
        ASSERT_NO_FATAL_FAILURE(HoldAndWait(*track.music, afterHoldMs));
        const std::weak_ptr<const RtAudioOutput> output = driver->Output();
        const Moment moment = MomentOf(output);
        moments.emplace(action, moment);
        EXPECT_TRUE(moment != Moment::kNotAsked || afterHoldMs < kAskedWithinMs) << "the hold asked for a growth";

        if (action == kShutdown) {
            EXPECT_EQ(driver->Shutdown(), 1);
        } else {
            driver.reset();
        }
        const int32_t fills = track.music->fills;
        Sleep(300);
        EXPECT_EQ(track.music->fills, fills) << "the mix was called after the output ended";
        EXPECT_TRUE(Within(5, [] { return soundserver::SinkInputs().empty(); })) << "the stream is closed";
        driver.reset();
        EXPECT_TRUE(Within(1, [&] { return output.expired(); })) << "the output is freed";
        EXPECT_TRUE(Within(1, [&] { return Threads() == threadsBefore; })) << "no thread of the output is left";
    }
    for (const Action action : {kShutdown, kDestroy}) {
        SCOPED_TRACE(action == kShutdown ? "shut down" : "destroyed");
        EXPECT_TRUE(moments.count({action, Moment::kUnderWay})) << "the sweep met a growth under way";
        EXPECT_TRUE(moments.count({action, Moment::kDone})) << "the sweep met a growth done";
    }
}

}  // namespace
