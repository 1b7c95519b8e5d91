#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "ChannelList.h"
#include "ChannelMixer.h"
#include "IStreamMixChannel.h"
#include "ScriptedMusic.h"

using testsupport::ScriptedMusic;

namespace {

// Mixes `blocks` blocks of `frames` frames and returns them end to end.
std::vector<float> MixBlocks(int blocks, uint32_t frames) {
    std::vector<float> all;
    std::vector<float> block(frames * 2);
    for (int b = 0; b < blocks; ++b) {
        MixAllChannels(block.data(), frames);
        all.insert(all.end(), block.begin(), block.end());
    }
    return all;
}

// Hands the channel to the list and mixes once so that it is freed.
void FreeNow(IStreamMixChannel* channel) {
    channel->Stop();
    StreamMix_FreeChannelWhenStopped(channel);
    float block[2];
    MixAllChannels(block, 1);
}

}  // namespace

TEST(MixAllChannels, UnityStereo16PassesEverySampleThroughAfterTwoLeadInFrames) {
    std::vector<int16_t> samples;
    for (int i = 0; i < 2 * 700; ++i) samples.push_back(static_cast<int16_t>((i * 7919) % 65536 - 32768));
    std::atomic<int32_t> destroyed{0};
    ScriptedMusic* music = ScriptedMusic::Int16(2, 44100, samples);
    music->destroyCount = &destroyed;
    IStreamMixChannel* channel = music->Cue(nullptr);
    channel->SetPaused(0);

    const std::vector<float> out = MixBlocks(3, 300);
    ASSERT_EQ(out.size(), 1800u);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 0.0f);
    for (size_t k = 0; k < samples.size(); ++k)
        ASSERT_EQ(out[k + 4], std::max(-1.0f, static_cast<float>(samples[k] / 32767.0))) << "sample " << k;
    // The whole track is heard, then silence, and the channel has stopped.
    for (size_t k = samples.size() + 4; k < out.size(); ++k) ASSERT_EQ(out[k], 0.0f) << k;
    EXPECT_EQ(channel->Playing(), 0);

    FreeNow(channel);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(CountChannels(), 0);
}
