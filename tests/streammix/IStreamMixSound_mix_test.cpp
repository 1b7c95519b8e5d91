// An in-memory sound cued on a channel and mixed by the global mix.
#include <gtest/gtest.h>

#include "IStreamMixSound.h"
#include "MixTestHelpers.h"

using mixtest::MixBlocks;

namespace {

class IStreamMixSoundMix : public mixtest::MixTest {
protected:
    // A 16-bit stereo 44.1 kHz sound of `frames` ramp frames, cued on a new channel.
    IStreamMixChannel* Cue(int frames) {
        samples_ = mixtest::Ramp(frames, 2);
        sound_ = StreamMix_CreateSound(2, 16, 44100, static_cast<int32_t>(samples_.size() * 2), samples_.data(), 0);
        return sound_->Cue(nullptr);
    }
    float Expected(int frame, int side) const {
        return static_cast<float>(samples_[static_cast<size_t>(frame * 2 + side)] / 32767.0);
    }

    std::vector<int16_t> samples_;
    IStreamMixSound* sound_ = nullptr;
};

TEST_F(IStreamMixSoundMix, PlaysItsBlockThenStops) {
    IStreamMixChannel* channel = Cue(700);
    channel->SetPaused(0);
    const std::vector<float> out = MixBlocks(3, 300);
    // Two silent lead-in frames, every frame, then silence.
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(out[k], 0.0f);
    for (int f = 0; f < 700; ++f)
        for (int side = 0; side < 2; ++side)
            ASSERT_EQ(out[static_cast<size_t>(4 + f * 2 + side)], Expected(f, side)) << "frame " << f;
    for (size_t k = 4 + 1400; k < out.size(); ++k) ASSERT_EQ(out[k], 0.0f) << "sample " << k;
    EXPECT_EQ(channel->Playing(), 0);
    for (float v : MixBlocks(2, 300)) ASSERT_EQ(v, 0.0f);
    mixtest::FreeAllChannels();
}

// The channel's loop points: frames 0 to 149 once, then 100 to 149 over and over.
TEST_F(IStreamMixSoundMix, LoopsOverTheChannelsLoopPoints) {
    IStreamMixChannel* channel = Cue(300);
    channel->SetLoopMode(1);
    channel->SetLoopPoints(100, 50);
    channel->SetPaused(0);
    const std::vector<float> out = MixBlocks(2, 500);
    for (int k = 0; k < 998; ++k) {
        const int frame = k < 150 ? k : 100 + (k - 150) % 50;
        ASSERT_EQ(out[static_cast<size_t>(4 + k * 2)], Expected(frame, 0)) << "output frame " << k + 2;
        ASSERT_EQ(out[static_cast<size_t>(5 + k * 2)], Expected(frame, 1)) << "output frame " << k + 2;
    }
    EXPECT_EQ(channel->Playing(), 1);
    mixtest::FreeAllChannels();
}

}  // namespace
