// The driver's audio thread against the main thread: streams open, run and
// close on the null sink while the main thread cues, changes and frees
// channels and takes captures, as the application does.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "ChannelList.h"
#include "IStreamMixChannel.h"
#include "RtAudioDriver.h"
#include "ScriptedMusic.h"
#include "SoundServer.h"

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::ScriptedMusic;

// Waits up to two seconds for the audio thread to bring the list to `count`.
bool ListShrinksTo(int32_t count) {
    for (auto until = Clock::now() + std::chrono::seconds(2); Clock::now() < until;) {
        if (CountChannels() == count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return CountChannels() == count;
}

TEST(RtAudioDriverConcurrency, StreamsOpenRunAndCloseWhileTheMainThreadDrivesTheMix) {
    ASSERT_TRUE(soundserver::ServerAnswers()) << soundserver::NoServerHelp();
    std::vector<float> tone(2 * 4096);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.3f * static_cast<float>(std::sin(0.05 * (i / 2)));
    std::vector<float> block(2 * 1024);
    const int32_t listed = CountChannels();

    auto driver = std::make_unique<RtAudioDriver>();
    driver->SetStartBuffers(RtAudioOutput::kMaxBuffers);  // never reopens while the rounds count streams
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(driver->Startup(), 1);
        IStreamMixChannel* channel = ScriptedMusic::Float(2, 44100, tone)->Cue(nullptr);
        channel->SetLoopMode(1);
        channel->SetPaused(0);
        IStreamMixChannel* spare = driver->AllocChannel();

        bool heard = false;
        int step = 0;
        for (auto until = Clock::now() + std::chrono::milliseconds(300); Clock::now() < until; ++step) {
            channel->SetVolume(step % 2 == 0 ? 1.0f : 0.5f);
            channel->SetPan(step % 3 == 0 ? -0.5f : 0.5f);
            StreamMix_SetMasterVolume(step % 2 == 0 ? 1.0 : 0.8);
            StreamMix_RequestMixCapture(block.data(), 1024);  // delivers the block served before
            for (float v : block) heard = heard || v != 0.0f;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(heard) << "the audio thread mixed the playing channel";

        channel->Stop();
        StreamMix_FreeChannelWhenStopped(channel);
        StreamMix_FreeChannelWhenStopped(spare);
        EXPECT_TRUE(ListShrinksTo(listed)) << "the audio thread frees the stopped channels";
        // The last round leaves the closing to the destructor.
        if (round + 1 < kRounds) {
            EXPECT_EQ(driver->Shutdown(), 1);
        }
    }
    driver.reset();
    StreamMix_RequestMixCapture(nullptr, 0);
    StreamMix_SetMasterVolume(1.0);
    EXPECT_TRUE(soundserver::SinkInputs().empty());
}

}  // namespace
