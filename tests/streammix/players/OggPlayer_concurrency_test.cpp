// An Ogg Vorbis track played by the global mix on one thread while another
// thread seeks, pauses, resumes and switches looping on its channel, as the
// application's main thread does during playback.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ChannelList.h"
#include "IStreamMixChannel.h"
#include "OggFixtures.h"
#include "OggPlayer.h"
#include "TestSupport.h"

namespace {

TEST(OggPlayerConcurrency, SeeksAndPausesWhileTheMixPlays) {
    testsupport::TempDir dir;
    constexpr int32_t kFrames = 44100;
    const oggtest::OggFile ogg = oggtest::MakeOgg(dir, "played", 44100, 2, kFrames, 9);
    for (const bool fromMemory : {false, true}) {
        SCOPED_TRACE(fromMemory ? "memory stream" : "file stream");
        OggPlayer* player = oggtest::Load(ogg, fromMemory);
        ASSERT_NE(player, nullptr);
        IStreamMixChannel* channel = player->Cue(nullptr);
        channel->SetLoopMode(1);
        channel->SetPaused(0);

        std::atomic<bool> done{false};
        std::thread audio([&] {
            std::vector<float> block(512 * 2);
            while (!done.load()) MixAllChannels(block.data(), 512);
        });

        for (int i = 0; i < 300; ++i) {
            const int32_t target = (i * 7919) % (kFrames + 1000);  // some beyond the end
            const int32_t result = channel->Seek(i % 2 ? target : target * 4, i % 2);  // frames, or bytes
            EXPECT_EQ(result == 0, target <= kFrames) << target;
            const int32_t position = channel->GetPosition(0);
            EXPECT_GE(position, 0);
            EXPECT_LE(position, player->length);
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
}

}  // namespace
