// A FLAC track played by the global mix on one thread while another thread
// seeks, pauses, resumes and switches looping on its channel.

#include <gtest/gtest.h>

#include "ChannelChurn.h"
#include "FlacFixtures.h"
#include "FlacPlayer.h"
#include "TestSupport.h"

namespace {

using namespace flacfixtures;

TEST(FlacPlayerConcurrency, SeeksAndPausesWhileTheMixPlays) {
    testsupport::TempDir dir;
    const Fixture fixture = MakeFixture(dir, "played", 1.0, 2, 16, "");
    FlacPlayer* player = StreamMix_FlacLoader(StreamMix_OpenFileStream(fixture.path.c_str()));
    ASSERT_NE(player, nullptr);
    const int32_t length = player->length;
    channelchurn::SeekAndPauseWhileMixing(player->Cue(nullptr), static_cast<int32_t>(fixture.frames),
                                          [&](int32_t target, int32_t result) {
                                              EXPECT_GE(result, 0) << target;
                                              EXPECT_LE(result, length) << target;
                                          });
}

}  // namespace
