// An Ogg Vorbis track played by the global mix on one thread while another
// thread seeks, pauses, resumes and switches looping on its channel.

#include <gtest/gtest.h>

#include "ChannelChurn.h"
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
        const int32_t length = player->length;
        channelchurn::SeekAndPauseWhileMixing(channel, kFrames, [&](int32_t target, int32_t result) {
            EXPECT_EQ(result == 0, target <= kFrames) << target;
            const int32_t position = channel->GetPosition(0);
            EXPECT_GE(position, 0);
            EXPECT_LE(position, length);
        });
    }
}

}  // namespace
