// A FLAC track played by the global mix on one thread while another thread
// seeks, pauses, resumes and switches looping on its channel, as the
// application's main thread does during playback.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ChannelList.h"
#include "FlacFixtures.h"
#include "FlacPlayer.h"
#include "IStreamMixChannel.h"
#include "TestSupport.h"

namespace {

using namespace flacfixtures;

TEST(FlacPlayerConcurrency, SeeksAndPausesWhileTheMixPlays) {
    testsupport::TempDir dir;
    const Fixture fixture = MakeFixture(dir, "played", 1.0, 2, 16, "");
    FlacPlayer* player = StreamMix_FlacLoader(StreamMix_OpenFileStream(fixture.path.c_str()));
    ASSERT_NE(player, nullptr);
    IStreamMixChannel* channel = player->Cue(nullptr);
    channel->SetLoopMode(1);
    channel->SetPaused(0);

    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<float> block(512 * 2);
        while (!done.load()) MixAllChannels(block.data(), 512);
    });

    const int32_t frames = static_cast<int32_t>(fixture.frames);
    for (int i = 0; i < 300; ++i) {
        const int32_t target = (i * 7919) % (frames + 1000);  // some beyond the end
        const int32_t result = channel->Seek(target, i % 2);  // frames, or bytes
        EXPECT_GE(result, 0);
        EXPECT_LE(result, player->length);
        if (i % 7 == 0) channel->SetPaused(1);
        if (i % 7 == 3) channel->SetPaused(0);
        if (i % 11 == 0) channel->SetLoopMode(i % 2);
        if (i % 13 == 0) channel->SetPaused(0);
        std::this_thread::yield();
    }
    channel->Stop();
    StreamMix_FreeChannelWhenStopped(channel);
    done = true;
    audio.join();

    std::vector<float> block(2);
    MixAllChannels(block.data(), 1);  // frees the stopped channel and its player
    EXPECT_EQ(CountChannels(), 0);
}

}  // namespace
