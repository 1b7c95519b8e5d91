// The audio thread mixes a module that ends and restarts (the loop callback
// replacing renderers inside duh_render) while the main thread reads its row
// and order and seeks it through the channel.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "../MixTestHelpers.h"
#include "ChannelList.h"
#include "DumbPlayer.h"
#include "DumbPlayerTesting.h"
#include "IStreamMixChannel.h"
#include "TrackerModuleFixtures.h"

namespace {

class DumbPlayerConcurrency : public mixtest::MixTest {};

}  // namespace

TEST_F(DumbPlayerConcurrency, RowAndOrderReadsAndSeeksRaceNothingWhileTheSongEndsAndRestarts) {
    trackerfixtures::SongShape shape;
    shape.orders = 3;
    shape.breakRow = 3;  // 4 rows an order: the song ends every 3 * 2,756 frames
    const std::vector<uint8_t> bytes = trackerfixtures::MakeS3m(shape);
    DumbPlayer* player = dumbtesting::LoadFromMemory(bytes).release();
    ASSERT_NE(player, nullptr);
    IStreamMixChannel* channel = player->Cue(nullptr);
    const int32_t orders = channel->GetLength(5);
    channel->SetPaused(0);

    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<float> block(2 * 1024);
        for (int i = 0; i < 400; ++i) {
            MixAllChannels(block.data(), 1024);
            if (channel->Playing() == 0) channel->SetPaused(0);  // ended: play it again
        }
        done = true;
    });

    int reads = 0;
    for (int i = 0; !done; ++i) {
        const int32_t row = channel->GetPosition(4);
        const int32_t order = channel->GetPosition(5);
        EXPECT_TRUE(row >= -1 && row < 64) << row;
        EXPECT_TRUE(order >= -1 && order < orders) << order;
        EXPECT_EQ(player->GetLength(5), orders);
        if (i % 50 == 0) channel->Seek(i % orders, 5);
        if (i % 70 == 0) channel->Seek(i % 5000, 1);
        channel->SetLoopMode((i / 100) % 2);
        ++reads;
        std::this_thread::yield();
    }
    audio.join();
    EXPECT_GT(reads, 0);

    channel->Stop();
    StreamMix_FreeChannelWhenStopped(channel);
}
