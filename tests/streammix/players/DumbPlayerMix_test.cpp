// A tracker module cued on a channel and played through the global mix.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../MixTestHelpers.h"
#include "ChannelList.h"
#include "DumbPlayer.h"
#include "DumbPlayerTesting.h"
#include "IStreamMixChannel.h"
#include "TestSupport.h"
#include "TrackerModuleFixtures.h"

using dumbtesting::Fill;
using dumbtesting::LoadFromMemory;
using dumbtesting::Playing;
using dumbtesting::PlayerPtr;
using mixtest::MixBlocks;
using trackerfixtures::SongShape;

namespace {

// Adds nothing to mixtest::MixTest, so every test here runs under that fixture's own setup and
// teardown.
class DumbPlayerMix : public mixtest::MixTest {};

// Everything the player renders from the start to its end, as 16-bit samples.
std::vector<int16_t> RenderToEnd(const std::vector<uint8_t>& bytes) {
    PlayerPtr player = Playing(bytes, 0);
    std::vector<int16_t> samples;
    // Fills 1,024 bytes at a time until the player's status leaves 1; the first test takes that as
    // the song's end, so the samples gathered hold the whole render.
    while (player->status == 1) {
        const std::vector<uint8_t> pcm = Fill(*player, 1024);
        // Joins each little-endian byte pair into one sample, such as 0x34, 0x12 into 0x1234; the
        // i + 1 bound skips an odd trailing byte.
        for (size_t i = 0; i + 1 < pcm.size(); i += 2)
            samples.push_back(static_cast<int16_t>(pcm[i] | (pcm[i + 1] << 8)));
    }
    return samples;
}

// Row 15 breaks each order after 16 rows, which the first test finds renders to 11,025 frames, a
// quarter of 44,100 per second.
SongShape QuarterSecond(int orders = 1) {
    SongShape shape;
    shape.breakRow = 15;
    shape.orders = orders;
    return shape;
}

}  // namespace

TEST_F(DumbPlayerMix, ACuedModulePlaysThroughTheMixToItsEndThenItsChannelStopsAndIsFreed) {
    const std::vector<uint8_t> bytes = trackerfixtures::MakeMod(QuarterSecond());
    const std::vector<int16_t> expected = RenderToEnd(bytes);
    // Stereo, so the frame count is half the sample count.
    ASSERT_NEAR(expected.size() / 2, 11025u, 1u);

    DumbPlayer* player = LoadFromMemory(bytes).release();
    ASSERT_NE(player, nullptr);
    IStreamMixChannel* channel = player->Cue(nullptr);
    ASSERT_NE(channel, nullptr);
    // The release() gave up the test's reference, so the channel holds the only one and the mix
    // frees the player with the channel.
    EXPECT_EQ(player->GetRefCount(), 1);
    EXPECT_EQ(channel->GetLength(1), 11025);
    // Unit 5 counts orders, and this song has one.
    EXPECT_EQ(channel->GetLength(5), 1);
    channel->SetPaused(0);

    // 16,384 frames, more than 11,025 plus the lead-in, so the tail must be silent.
    const std::vector<float> out = MixBlocks(16, 1024);
    // Two frames of resampler lead-in, then every sample / 32767, then silence.
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(out[k], 0.0f);
    for (size_t k = 0; k < expected.size(); ++k)
        ASSERT_EQ(out[k + 4], std::max(-1.0f, static_cast<float>(expected[k] / 32767.0))) << "sample " << k;
    for (size_t k = expected.size() + 4; k < out.size(); ++k) ASSERT_EQ(out[k], 0.0f) << k;
    EXPECT_EQ(channel->Playing(), 0);
    EXPECT_EQ(player->status, 0);

    testsupport::LogCapture log;
    // The stopped channel is freed on the next mix pass, and the log shows the player destroyed
    // exactly once.
    StreamMix_FreeChannelWhenStopped(channel);
    MixBlocks(1, 16);
    EXPECT_EQ(CountChannels(), 0);
    const std::vector<std::string> lines = log.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "StreamMix: ~DumbPlayer"), 1);
}

TEST_F(DumbPlayerMix, ALoopingChannelPlaysOnAndSeeksToAnOrderThroughTheChannel) {
    const std::vector<uint8_t> bytes = trackerfixtures::MakeIt(QuarterSecond(2));  // two quarter-second orders
    DumbPlayer* player = LoadFromMemory(bytes).release();
    ASSERT_NE(player, nullptr);
    IStreamMixChannel* channel = player->Cue(nullptr);
    channel->SetLoopMode(1);
    channel->SetPaused(0);

    // Each pass is two orders of 11,025 frames; 40 blocks make 40,960 frames.
    const std::vector<float> out = MixBlocks(40, 1024);  // almost two passes of 22,050 frames
    EXPECT_EQ(channel->Playing(), 1);
    const auto silent = [&](size_t from, size_t to) {
        return std::all_of(out.begin() + long(from), out.begin() + long(to), [](float s) { return s == 0.0f; });
    };
    // Frames 20,000 to 25,000 straddle the restart at frame 22,050.
    EXPECT_FALSE(silent(2 * 20000, 2 * 25000));  // across the restart
    EXPECT_FALSE(silent(out.size() - 2048, out.size()));

    EXPECT_EQ(channel->Seek(1, 5), 0);
    EXPECT_EQ(channel->GetPosition(0), 0);
    EXPECT_EQ(channel->GetPosition(5), 1);
    MixBlocks(1, 1024);
    EXPECT_EQ(channel->GetPosition(5), 1);
    EXPECT_EQ(channel->GetPosition(4), 1);  // 1,024 frames into the order: row 1
    // The orders the song reports (for an IT, its end mark too) bound the seek.
    const int32_t orders = channel->GetLength(5);
    const int32_t at = channel->GetPosition(0);
    // A seek to the reported order count is refused and returns the unchanged position.
    EXPECT_EQ(channel->Seek(orders, 5), at);
    EXPECT_EQ(channel->GetPosition(0), at);
    EXPECT_EQ(channel->GetPosition(5), 1);

    channel->Stop();
    StreamMix_FreeChannelWhenStopped(channel);
}
