#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ChannelList.h"
#include "ChannelMixer.h"
#include "IStreamMixChannel.h"
#include "ScriptedMusic.h"

namespace mixtest {

// Mixes `blocks` blocks of `frames` frames through MixAllChannels and
// returns them end to end (interleaved left, right).
inline std::vector<float> MixBlocks(int blocks, uint32_t frames) {
    std::vector<float> all;
    std::vector<float> block(frames * 2);
    for (int b = 0; b < blocks; ++b) {
        MixAllChannels(block.data(), frames);
        all.insert(all.end(), block.begin(), block.end());
    }
    return all;
}

// Stops every listed channel and hands it to the list, then mixes once, so
// that the list is empty again (and the musics are released).
inline void FreeAllChannels() {
    LockMixer();
    for (ChannelListEntry* e = ChannelList.first; e != nullptr; e = e->next) {
        e->channel->Stop();
        StreamMix_FreeChannelWhenStopped(e->channel);
    }
    UnlockMixer();
    float block[2];
    MixAllChannels(block, 1);
}

// Every test starts and ends with an empty list, master volume 1 and a
// capture request made.
class MixTest : public testing::Test {
protected:
    void SetUp() override {
        FreeAllChannels();
        StreamMix_SetMasterVolume(1.0);
        StreamMix_RequestMixCapture(nullptr, 0);
    }
    void TearDown() override {
        FreeAllChannels();
        StreamMix_SetMasterVolume(1.0);
        EXPECT_EQ(CountChannels(), 0);
    }
};

// A 16-bit stereo (or mono) music at 44,100 Hz whose samples are
// distinct, non-zero values well inside the range: frame k, side c holds
// 100 * (k + 1) + c (wrapping at 30000).
inline std::vector<int16_t> Ramp(int frames, int channels) {
    std::vector<int16_t> samples;
    for (int k = 0; k < frames; ++k)
        for (int c = 0; c < channels; ++c) samples.push_back(static_cast<int16_t>((100 * (k + 1) + c) % 30000));
    return samples;
}

}  // namespace mixtest
