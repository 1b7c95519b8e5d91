// The output driver against the tests' PulseAudio null sink: what it logs,
// which streams it opens and closes on the server, what its callback mixes,
// and what the device actually plays.

#include "RtAudioDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChannelList.h"
#include "PlayingChannel.h"
#include "SineRecording.h"
#include "SoundServer.h"
#include "TestSupport.h"

namespace {

using soundserver::SinkInputs;
using testsupport::LogCapture;
using Lines = std::vector<std::string>;

using testsupport::Sleep;

// The buffering that plays through a busy machine's stalls from the start: a
// stream that never grows, so never reopens while a test watches it.
constexpr int32_t kNoGrowth = RtAudioOutput::kMaxBuffers;

// The audio tests need the server; without it they fail at once, saying so.
class RtAudioDriverTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(soundserver::ServerAnswers()) << soundserver::NoServerHelp(); }
};

TEST_F(RtAudioDriverTest, ConstructionLogsTheDevicesFoundAndOpensNothing) {
    const unsigned int devices = RtAudio().getDeviceCount();
    ASSERT_GT(devices, 0u);
    LogCapture log;
    RtAudioDriver driver;
    EXPECT_EQ(log.Lines(), (Lines{"StreamMix: RtAudioDriver::RtAudioDriver",
                                  "StreamMix: Audio drivers found=" + std::to_string(devices)}));
    EXPECT_TRUE(SinkInputs().empty());
}

TEST_F(RtAudioDriverTest, SecondStartupKeepsTheStreamAndLogsNothing) {
    RtAudioDriver driver;
    driver.SetStartBuffers(kNoGrowth);
    {
        LogCapture log;
        ASSERT_EQ(driver.Startup(), 1);
        EXPECT_EQ(log.Lines(), Lines{"StreamMix: RtAudioDriver::Startup"});
    }
    const Lines streams = SinkInputs();
    ASSERT_EQ(streams.size(), 1u);
    {
        LogCapture log;
        EXPECT_EQ(driver.Startup(), 1);
        EXPECT_EQ(log.Lines(), Lines{});
    }
    EXPECT_EQ(SinkInputs(), streams);  // the same stream, same index on the server
}

// Each row drives a driver through the framework's create/delete path and
// checks the streams left open and what deletion logs.
TEST_F(RtAudioDriverTest, DeletionShutsDownOnlyAStreamStillOpen) {
    enum Step { kStartup, kShutdown };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        size_t streamsBeforeDelete;
        Lines deletionLog;
    };
    const Lines withShutdown = {"StreamMix: ~RtAudioStream", "StreamMix: RtAudioDriver::Shutdown"};
    const std::vector<Case> cases = {
        {"never started", {}, 0, withShutdown},
        {"started, not shut down", {kStartup}, 1, withShutdown},
        {"started and shut down", {kStartup, kShutdown}, 0, {"StreamMix: ~RtAudioStream"}},
        {"started again after shutdown", {kStartup, kShutdown, kStartup}, 1, withShutdown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RtAudioDriver* driver = StreamMix_CreateRtAudioDriver();
        driver->SetStartBuffers(kNoGrowth);
        for (Step step : c.steps) {
            EXPECT_EQ(step == kStartup ? driver->Startup() : driver->Shutdown(), 1);
        }
        EXPECT_EQ(SinkInputs().size(), c.streamsBeforeDelete);
        LogCapture log;
        StreamMix_DeleteRtAudioDriver(driver);
        EXPECT_EQ(log.Lines(), c.deletionLog);
        EXPECT_TRUE(SinkInputs().empty());
    }
}

TEST_F(RtAudioDriverTest, AllocChannelListsANewSilentChannel) {
    RtAudioDriver driver;
    const int32_t before = CountChannels();
    IStreamMixChannel* channel = driver.AllocChannel();
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(CountChannels(), before + 1);
    EXPECT_EQ(channel->Playing(), 0);
    StreamMix_FreeChannelWhenStopped(channel);
    float block[2 * 16];
    MixAllChannels(block, 16);
    EXPECT_EQ(CountChannels(), before);
}

// The callback overwrites exactly the frames RtAudio passes, whatever the
// buffer size asked for, with the global mix, and asks RtAudio to go on.
TEST(RtAudioDriverCallback, MixesExactlyTheFramesItIsGiven) {
    PlayingChannel dc(std::vector<float>(2 * 4096, 0.25f));
    std::vector<float> settle(2 * 1024);
    MixAllChannels(settle.data(), 1024);  // past the resampler's first frame
    constexpr float kUntouched = 123.0f;  // the mix is clipped to [-1, 1]
    for (unsigned int frames : {1024u, 1u, 333u, 4096u}) {
        SCOPED_TRACE(frames);
        std::vector<float> buffer(2 * frames + 64, kUntouched);
        EXPECT_EQ(AudioStreamCallback(buffer.data(), nullptr, frames, 0.0, 0, nullptr), 0);
        for (size_t i = 0; i < 2 * frames; ++i) ASSERT_FLOAT_EQ(buffer[i], 0.25f) << "sample " << i;
        for (size_t i = 2 * frames; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], kUntouched) << "sample " << i;
    }
}

#ifndef NDEBUG
// Closing the stream waits for the audio thread, which needs the engine locks.
TEST(RtAudioDriverLocks, ClosingWhileHoldingMixerMutexIsCaught) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            RtAudioDriver driver;
            LockMixer();
            driver.Shutdown();
        },
        "engine lock");
    EXPECT_DEATH(
        {
            auto* driver = new RtAudioDriver;
            LockMixer();
            delete driver;
        },
        "engine lock");
}
#endif

// What the mix of one channel sounds like at the device: a 1 kHz sine at 0.5
// plays through the driver while the null sink's monitor is recorded. The
// recording must hold that sine at the level the mix produced, without a gap
// or a jump anywhere.
TEST_F(RtAudioDriverTest, TheDevicePlaysTheMixWithoutDropouts) {
    constexpr double kHertz = 1000.0;  // a whole number of periods in the one-second loop
    PlayingChannel sine(Sine(kHertz, 0.5f, 44100));
    RtAudioDriver driver;
    driver.SetStartBuffers(kNoGrowth);
    ASSERT_EQ(driver.Startup(), 1);
    Sleep(400);  // past the stream's start

    // The level the mix hands the device: one captured block.
    std::vector<float> block(2 * 1024, 0.0f);
    StreamMix_RequestMixCapture(nullptr, 0);
    Sleep(150);
    StreamMix_RequestMixCapture(block.data(), 1024);

    const std::vector<float> recording = soundserver::RecordMonitor(44100);
    EXPECT_EQ(driver.Shutdown(), 1);
    EXPECT_TRUE(SinkInputs().empty()) << "the stream is closed";
    ASSERT_EQ(recording.size(), 2u * 44100);

    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side == 0 ? "left" : "right");
        float mixed = 0.0f;
        for (size_t i = side; i < block.size(); i += 2) mixed = std::max(mixed, std::fabs(block[i]));
        ASSERT_GT(mixed, 0.1f) << "the capture holds the sine";

        const sinerecording::SideReport report = sinerecording::CheckSide(recording, side, mixed);
        ASSERT_GT(report.hertz, 0.0) << "the recording is silent";
        EXPECT_NEAR(report.hertz, kHertz, 1.0);
        if (!report.faulty.empty()) {
            const sinerecording::FaultyWindow& w = report.faulty.front();
            ADD_FAILURE() << report.faulty.size() << " of the 10 ms windows break the sine; the first, from frame "
                          << w.start << ": discontinuity at frame " << w.worstAt << " (residual " << w.worstResidual
                          << "), peak " << w.peak << " where the mix played " << mixed;
        }
    }
}

}  // namespace
