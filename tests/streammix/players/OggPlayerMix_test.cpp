// An Ogg Vorbis file cued on a channel and played by the global mix.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ChannelList.h"
#include "IStreamMixChannel.h"
#include "OggFixtures.h"
#include "OggPlayer.h"
#include "TestSupport.h"

namespace {

// The 16-bit samples of raw little-endian PCM.
std::vector<int16_t> Samples(const std::vector<uint8_t>& raw) {
    std::vector<int16_t> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    return samples;
}

// Mixes blocks of 1,024 frames until `floats` values have come.
std::vector<float> MixBlocks(size_t floats) {
    constexpr uint32_t kFrames = 1024;
    std::vector<float> out;
    std::vector<float> block(kFrames * 2);
    while (out.size() < floats) {
        MixAllChannels(block.data(), kFrames);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

float Expected(int16_t sample) { return std::max(-1.0f, static_cast<float>(sample / 32767.0)); }

TEST(OggPlayerMix, CuedOggTrackIsMixedSampleForSampleThenStopsItsChannel) {
    testsupport::TempDir dir;
    const oggtest::OggFile ogg = oggtest::MakeOgg(dir, "mixed", 44100, 2, 30000, 5);
    const std::vector<int16_t> pcm = Samples(ogg.reference);
    ASSERT_EQ(pcm.size(), 30000u * 2);

    for (const int32_t loop : {0, 1}) {
        SCOPED_TRACE(loop ? "looping" : "once");
        OggPlayer* player = StreamMix_OggLoader(StreamMix_OpenFileStream(ogg.path.c_str()));
        ASSERT_NE(player, nullptr);
        IStreamMixChannel* channel = player->Cue(nullptr);  // the channel holds the only reference
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(player->GetRefCount(), 1);
        channel->SetLoopMode(loop);
        channel->SetPaused(0);

        // At 44.1 kHz and unit rate and volume each sample passes through
        // unchanged, scaled to float, behind the mixer's two lead-in frames.
        const std::vector<float> out = MixBlocks(pcm.size() * 2 + 4 + 3 * 2048);
        for (size_t k = 0; k < 4; ++k) ASSERT_EQ(out[k], 0.0f) << k;
        for (size_t k = 4; k < out.size(); ++k) {
            const size_t n = k - 4;
            const float want = n < pcm.size() ? Expected(pcm[n]) : loop ? Expected(pcm[n % pcm.size()]) : 0.0f;
            ASSERT_EQ(out[k], want) << "sample " << n;
        }
        EXPECT_EQ(channel->Playing(), loop);

        testsupport::LogCapture log;
        channel->Stop();
        StreamMix_FreeChannelWhenStopped(channel);
        std::vector<float> block(2);
        MixAllChannels(block.data(), 1);  // frees the channel, and with it the player
        const std::vector<std::string> lines = log.Lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "StreamMix: ~OggPlayer"), lines.end());
        EXPECT_EQ(CountChannels(), 0);
    }
}

}  // namespace
