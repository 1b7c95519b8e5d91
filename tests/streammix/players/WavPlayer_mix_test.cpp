// A WAV cued on a channel and mixed by the global mix: the output is its
// samples, scaled to floats, and nothing stored after its data chunk.
#include <gtest/gtest.h>

#include <algorithm>

#include "../MixTestHelpers.h"
#include "IStreamMixMusic.h"
#include "WavBytes.h"
#include "WavPlayer.h"

using mixtest::MixBlocks;

namespace {

class WavPlayerMix : public mixtest::MixTest {
protected:
    // A 16-bit stereo 44.1 kHz WAV of `frames` ramp frames with a chunk of
    // loud bytes after the data, cued on a new channel and resumed.
    IStreamMixChannel* Play(int frames, bool loop) {
        samples_ = mixtest::Ramp(frames, 2);
        wavbytes::Bytes pcm;
        for (int16_t s : samples_) wavbytes::Put16(pcm, static_cast<uint16_t>(s));
        file_ = wavbytes::Riff({wavbytes::Fmt(1, 2, 44100, 16), wavbytes::Data(pcm), {"LIST", wavbytes::Bytes(400, 0x7F)}});
        IStreamMixStream* stream = StreamMix_OpenMemoryStream(file_.data(), static_cast<int32_t>(file_.size()));
        IStreamMixMusic* music = StreamMix_WavLoader(stream);
        EXPECT_NE(music, nullptr);
        IStreamMixChannel* channel = music->Cue(nullptr);
        channel->SetLoopMode(loop ? 1 : 0);
        channel->SetPaused(0);
        return channel;
    }
    float Expected(size_t sample) const { return static_cast<float>(samples_[sample % samples_.size()] / 32767.0); }

    std::vector<int16_t> samples_;
    wavbytes::Bytes file_;
};

TEST_F(WavPlayerMix, PlaysItsSamplesThenStops) {
    IStreamMixChannel* channel = Play(700, false);
    const std::vector<float> out = MixBlocks(3, 300);
    // Two silent lead-in frames, every sample, then silence: neither the
    // chunk after the data nor the start of the data again.
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(out[k], 0.0f);
    for (size_t k = 0; k < samples_.size(); ++k) ASSERT_EQ(out[k + 4], Expected(k)) << "sample " << k;
    for (size_t k = samples_.size() + 4; k < out.size(); ++k) ASSERT_EQ(out[k], 0.0f) << "sample " << k;
    EXPECT_EQ(channel->Playing(), 0);
    for (float v : MixBlocks(2, 300)) ASSERT_EQ(v, 0.0f);
    mixtest::FreeAllChannels();
}

TEST_F(WavPlayerMix, LoopsSeamlesslyFromTheStartOfItsData) {
    IStreamMixChannel* channel = Play(300, true);
    const std::vector<float> out = MixBlocks(4, 400);
    for (size_t k = 4; k < out.size(); ++k) ASSERT_EQ(out[k], Expected(k - 4)) << "sample " << k;
    EXPECT_EQ(channel->Playing(), 1);
    EXPECT_EQ(channel->GetLength(1), 300);
    mixtest::FreeAllChannels();
}

// Unsigned 8-bit sources are silent at byte 128: the frames before the first
// sample and after the last are silence, not the most negative value.
TEST_F(WavPlayerMix, EightBitSourcesAreSilentOutsideTheirData) {
    for (const int channels : {1, 2}) {
        for (const int rate : {11025, 22050, 44100}) {
            SCOPED_TRACE(std::to_string(channels) + " channels at " + std::to_string(rate) + " Hz");
            // 0.1 s of a constant 64 above silence.
            const wavbytes::Bytes pcm(static_cast<size_t>(rate / 10 * channels), 0xC0);
            const wavbytes::Bytes file = wavbytes::Riff({wavbytes::Fmt(1, channels, rate, 8), wavbytes::Data(pcm)});
            IStreamMixStream* stream = StreamMix_OpenMemoryStream(file.data(), static_cast<int32_t>(file.size()));
            IStreamMixMusic* music = StreamMix_WavLoader(stream);
            ASSERT_NE(music, nullptr);
            IStreamMixChannel* channel = music->Cue(nullptr);
            channel->SetPaused(0);
            const std::vector<float> out = MixBlocks(8, 1024);  // 0.19 s: the data and its tail
            EXPECT_EQ(out[0], 0.0f);
            EXPECT_EQ(out[1], 0.0f);
            const float level = static_cast<float>(64 / 127.0);
            size_t lastSound = 0;
            for (size_t k = 0; k < out.size(); ++k) {
                ASSERT_GE(out[k], 0.0f) << "sample " << k;
                ASSERT_LE(out[k], level) << "sample " << k;
                if (out[k] != 0.0f) lastSound = k;
            }
            // The data lasts 4,410 output frames (plus two lead-in frames and one of interpolation).
            EXPECT_LE(lastSound / 2, 4410u + 3u);
            EXPECT_EQ(channel->Playing(), 0);
            mixtest::FreeAllChannels();
        }
    }
}

}  // namespace
