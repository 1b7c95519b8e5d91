// A FLAC file cued on a channel and played by the global mix.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ChannelList.h"
#include "FlacFixtures.h"
#include "FlacPlayer.h"
#include "IStreamMixChannel.h"
#include "TestSupport.h"

namespace {

using namespace flacfixtures;

TEST(FlacPlayerMix, CuedFlacTrackIsMixedSampleForSampleThenStopsItsChannel) {
    testsupport::TempDir dir;
    const Fixture fixture = MakeFixture(dir, "mixed", 0.5, 2, 16, "");
    IStreamMixStream* stream = StreamMix_OpenFileStream(fixture.path.c_str());
    FlacPlayer* player = StreamMix_FlacLoader(stream);
    ASSERT_NE(player, nullptr);

    IStreamMixChannel* channel = player->Cue(nullptr);  // the channel holds the only reference
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(player->GetRefCount(), 1);
    channel->SetPaused(0);

    // At 44.1 kHz and unit rate and volume each sample passes through
    // unchanged, scaled to float, behind the mixer's two lead-in frames.
    constexpr uint32_t kFrames = 1024;
    std::vector<float> out;
    std::vector<float> block(kFrames * 2);
    const size_t wanted = fixture.pcm.size() + 4 + 3 * kFrames * 2;
    while (out.size() < wanted) {
        MixAllChannels(block.data(), kFrames);
        out.insert(out.end(), block.begin(), block.end());
    }
    for (size_t k = 0; k < 4; ++k) ASSERT_EQ(out[k], 0.0f) << k;
    for (size_t k = 0; k < fixture.pcm.size(); ++k)
        ASSERT_EQ(out[k + 4], std::max(-1.0f, static_cast<float>(fixture.pcm[k] / 32767.0))) << "sample " << k;
    for (size_t k = fixture.pcm.size() + 4; k < out.size(); ++k) ASSERT_EQ(out[k], 0.0f) << k;
    EXPECT_EQ(channel->Playing(), 0);

    testsupport::LogCapture log;
    StreamMix_FreeChannelWhenStopped(channel);
    MixAllChannels(block.data(), 1);  // frees the channel, and with it the player
    const std::vector<std::string> lines = log.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "StreamMix: ~FlacPlayer"), lines.end());
    EXPECT_EQ(CountChannels(), 0);
}

}  // namespace
