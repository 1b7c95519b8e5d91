/*
 * Tests how a channel stores its settings and passes them on to its mixer and to the music cued on
 * it. Most tests call Cue16, which makes a new listed channel that starts paused, then call
 * setters and read fields of the channel, its mixer and the music directly. Mixing goes through
 * mixtest::MixBlocks, which reaches only channels in the global list. The last test uses its own
 * music type that pauses the channel from inside a fill.
 */
#include "IStreamMixChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ChannelMixer.h"
#include "MixTestHelpers.h"
#include "ScriptedMusic.h"

using testsupport::ScriptedMusic;

namespace {

class ChannelTest : public mixtest::MixTest {
protected:
    // A 16-bit stereo music of `frames` frames cued on a new listed channel.
    IStreamMixChannel* Cue16(int frames = 44100) {
        // Ramp(frames, 2) gives `frames` stereo frames of 4 bytes each, so the default 44100
        // frames are 176400 bytes, one second at 44100 Hz.
        music = ScriptedMusic::Int16(2, 44100, mixtest::Ramp(frames, 2));
        // Cue with no channel makes a new listed channel that is paused but leaves the music's
        // status at 1.
        return music->Cue(nullptr);
    }
    ScriptedMusic* music = nullptr;
};

}  // namespace

// A channel made directly has no music, but it still owns a mixer whose defaults are checked.
TEST_F(ChannelTest, NewChannelHasItsDefaults) {
    IStreamMixChannel channel;
    EXPECT_EQ(channel.music, nullptr);
    EXPECT_EQ(channel.volume, 1.0f);
    EXPECT_EQ(channel.rate, 1.0f);
    EXPECT_EQ(channel.playing, 0);
    EXPECT_EQ(channel.mixer->bufferBytes, 1024);
    EXPECT_EQ(channel.mixer->outputRate, 44100.0);
}

TEST_F(ChannelTest, OnlyOnePauses) {
    IStreamMixChannel* channel = Cue16();
    // Only the value 1 pauses. Any other value, including 2 and -1, plays, and the music's status
    // follows the channel's playing flag each time.
    for (int32_t paused : {0, 2, -1, 1}) {
        channel->SetPaused(paused);
        const int32_t plays = paused == 1 ? 0 : 1;
        EXPECT_EQ(channel->Playing(), plays) << paused;
        EXPECT_EQ(music->status, plays) << paused;
    }
    channel->SetPaused(0);
    // Stop clears both the channel's playing flag and the music's status.
    channel->Stop();
    EXPECT_EQ(channel->Playing(), 0);
    EXPECT_EQ(music->status, 0);
}

TEST_F(ChannelTest, VolumeHasAFloorButNoCeiling) {
    IStreamMixChannel channel;
    // Negative volumes are clamped to 0, and values above 1 are kept as they are. The mixer holds
    // the same value widened to double.
    for (auto [set, stored] : {std::pair{-0.5f, 0.0f}, std::pair{3.0f, 3.0f}, std::pair{0.25f, 0.25f}}) {
        channel.SetVolume(set);
        EXPECT_EQ(channel.volume, stored);
        EXPECT_EQ(channel.mixer->volume, static_cast<double>(stored));
    }
}

TEST_F(ChannelTest, PanAttenuatesOnlyTheOtherSide) {
    IStreamMixChannel channel;
    struct Case {
        float pan;
        double left, right;
    };
    // Pan reduces only the opposite side. A negative pan p gives right = 1 + p, and a positive one
    // gives left = 1 - p, so -0.5 gives 1 and 0.5. Values outside [-1, 1] act as the nearest end,
    // so 2 acts like 1 and -7 like -1.
    for (const Case& c : {Case{0.0f, 1, 1}, Case{-0.5f, 1, 0.5}, Case{0.5f, 0.5, 1}, Case{1.0f, 0, 1}, Case{-1.0f, 1, 0},
                          Case{2.0f, 0, 1}, Case{-7.0f, 1, 0}}) {
        channel.SetPan(c.pan);
        EXPECT_EQ(channel.mixer->gainLeft, c.left) << c.pan;
        EXPECT_EQ(channel.mixer->gainRight, c.right) << c.pan;
    }
}

TEST_F(ChannelTest, RateReachesTheMixerAndTheMusic) {
    IStreamMixChannel* channel = Cue16();
    // Negative rates are accepted and reach the mixer and the music's playRate unchanged.
    channel->SetRate(-0.5f);
    EXPECT_EQ(channel->rate, -0.5f);
    EXPECT_EQ(channel->mixer->rate, -0.5);
    EXPECT_EQ(music->playRate, -0.5);
}

TEST_F(ChannelTest, LoopSettingsAreStoredInBytes) {
    IStreamMixChannel* channel = Cue16();
    // Any nonzero loop mode is stored as 1.
    channel->SetLoopMode(5);
    EXPECT_EQ(channel->GetLoopMode(), 1);
    channel->SetLoopMode(0);
    EXPECT_EQ(channel->GetLoopMode(), 0);
    // Loop points are given in frames and stored in bytes, times the 4-byte frame: 10 and 20
    // become 40 and 80.
    channel->SetLoopPoints(10, 20);
    EXPECT_EQ(channel->loopStart, 40);
    EXPECT_EQ(channel->loopLength, 80);
    // Byte products beyond 32 bits saturate. 0x7fffffff * 4 is held at INT32_MAX, and -0x7fffffff
    // * 4 at INT32_MIN.
    channel->SetLoopPoints(0x7fffffff, -0x7fffffff);
    EXPECT_EQ(channel->loopStart, 0x7fffffff);
    EXPECT_EQ(channel->loopLength, -0x7fffffff - 1);
}

TEST_F(ChannelTest, PositionAndLengthUnits) {
    IStreamMixChannel* channel = Cue16();
    // 176400 bytes is 44100 frames of 4 bytes, which is 1000 ms at 44100 Hz. The length of the
    // one-second ramp gives the same 1000.
    channel->position = 176400;
    EXPECT_EQ(channel->GetPosition(0), 176400);
    EXPECT_EQ(channel->GetPosition(1), 44100);
    EXPECT_EQ(channel->GetPosition(2), 1000);
    EXPECT_EQ(channel->GetLength(2), 1000);
    music->position = 12;
    // Unit 9 is answered by the music, which returns units it does not convert as they are. That
    // is why the music's position of 12 has no effect here.
    EXPECT_EQ(channel->GetPosition(9), 9);  // other units come from the music

    // With no music, frame and millisecond queries give 0, while an unconverted unit comes back as
    // is.
    IStreamMixChannel empty;
    EXPECT_EQ(empty.GetPosition(1), 0);
    EXPECT_EQ(empty.GetLength(2), 0);
    EXPECT_EQ(empty.GetPosition(5), 5);
}

TEST_F(ChannelTest, SeekMovesTheMusicAndTheChannel) {
    IStreamMixChannel* channel = Cue16();
    // Seek passes its arguments to the music as given, and then sets the channel's own byte
    // position to 100 frames * 4 = 400.
    EXPECT_EQ(channel->Seek(100, 1), 1);
    EXPECT_EQ(channel->position, 400);
    ASSERT_EQ(music->seeks.size(), 1u);
    EXPECT_EQ(music->seeks[0], (std::pair<int32_t, int32_t>{100, 1}));
    EXPECT_EQ(channel->IsSeekable(), 1);
}

TEST_F(ChannelTest, WithoutAMusicNothingHappens) {
    IStreamMixChannel channel;
    channel.SetPaused(0);
    channel.SetRate(2.0f);
    EXPECT_EQ(channel.Seek(10, 1), 0);
    EXPECT_EQ(channel.IsSeekable(), 0);
    double left = 9, right = 9;
    channel.GetPeaks(left, right);
    EXPECT_EQ(left, 0.0);
    EXPECT_EQ(right, 0.0);
    // Eight floats are four stereo frames. Mix must return 0 and leave them all at 0.5.
    std::vector<float> out(8, 0.5f);
    EXPECT_EQ(channel.Mix(out.data(), 4), 0);
    EXPECT_EQ(out, std::vector<float>(8, 0.5f));
}

TEST_F(ChannelTest, PeaksAreTheMetersWhilePlaying) {
    IStreamMixChannel* channel = Cue16();
    channel->SetPaused(0);
    // One 512-frame block of the non-silent ramp sets the mixer meters, so the left peak is above
    // zero.
    mixtest::MixBlocks(1, 512);
    double left = 0, right = 0;
    channel->GetPeaks(left, right);
    EXPECT_GT(left, 0.0);
    EXPECT_EQ(left, channel->mixer->meterLeft);
    EXPECT_EQ(right, channel->mixer->meterRight);
    // While the channel is paused, GetPeaks reports zeros rather than the last meter values.
    channel->SetPaused(1);
    channel->GetPeaks(left, right);
    EXPECT_EQ(left, 0.0);
    EXPECT_EQ(right, 0.0);
}

namespace {

// Endless constant 16-bit stereo; on fill number `pauseAt` it pauses its
// channel, as a main-thread pause landing during that fill would.
class PausingMusic final : public IStreamMixMusic {
public:
    // A length of 1 << 30 bytes keeps the music from ending during the test. destroyFunction
    // deletes it as its own type when the last reference goes.
    PausingMusic() {
        sampleRate = 44100;
        channels = 2;
        bits = 16;
        length = 1 << 30;
        destroyFunction = [](IStreamMixMusic* m) { delete static_cast<PausingMusic*>(m); };
    }
    int32_t FillBuffer(uint8_t* buffer, int32_t bytes) override {
        // Once paused, the music reports 0 bytes, as a music at its end would. The test checks
        // that this does not end the channel.
        if (status == 0 || bytes <= 0) return 0;
        std::fill(reinterpret_cast<int16_t*>(buffer), reinterpret_cast<int16_t*>(buffer) + bytes / 2, int16_t{1000});
        // The pause is made from inside the fill, after the bytes are written and before they are
        // returned.
        if (++fills == pauseAt) channel->SetPaused(1);
        return bytes;
    }
    int32_t Seek(int32_t, int32_t) override { return 0; }
    IStreamMixChannel* channel = nullptr;
    int fills = 0;
    int pauseAt = -1;
};

}  // namespace

// Each pass cues a fresh music and frees every channel at the end, so the two passes share no
// state.
TEST_F(ChannelTest, PauseThatLandsDuringAFillDoesNotEndTheChannel) {
    // The resume comes after a block mixed while paused, or before the next
    // block at all (the mix never sees the channel paused).
    for (const bool pausedBlock : {true, false}) {
        SCOPED_TRACE(pausedBlock ? "resumed after a paused block" : "resumed before the next block");
        auto* music = new PausingMusic;
        IStreamMixChannel* channel = music->Cue(nullptr);
        music->channel = channel;
        // Pausing on fill 5 makes the pause land inside the first mixed block.
        music->pauseAt = 5;  // the last fill of the first block
        channel->SetPaused(0);
        mixtest::MixBlocks(1, 1024);
        // After the block in which the pause landed, the channel reports not playing.
        EXPECT_EQ(channel->Playing(), 0);
        if (pausedBlock) mixtest::MixBlocks(1, 1024);
        channel->SetPaused(0);
        const std::vector<float> out = mixtest::MixBlocks(2, 1024);
        EXPECT_EQ(channel->Playing(), 1);
        // The last output sample equals the constant 1000 scaled by 1 / 32767. This shows real
        // music data is mixed again after the resume, not silence.
        EXPECT_EQ(out.back(), static_cast<float>(1000 / 32767.0));
        mixtest::FreeAllChannels();
    }
}
