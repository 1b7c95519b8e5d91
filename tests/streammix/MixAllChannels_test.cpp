/*
 * Drives the mixer with MixBlocks and checks the interleaved stereo floats it returns. Each test
 * builds channels from ScriptedMusic, cues them, and unpauses them. The tests cover pass-through
 * of 16-bit samples, master volume and clipping, and rejection of non-finite settings. They also
 * cover the mix-capture handshake, freeing handed-over channels once they stop, the channel list,
 * the rate adjuster, and an effect inserted between a channel and its music. Master volume, the
 * capture request and the channel list are engine-wide, so each test sets up the parts it reads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

#include "ChannelList.h"
#include "ChannelMixer.h"
#include "IStreamMixChannel.h"
#include "IStreamMixEffect.h"
#include "MixTestHelpers.h"
#include "ScriptedMusic.h"
#include "TestSupport.h"

using mixtest::MixBlocks;
using testsupport::ScriptedMusic;

namespace {

class MixAllChannelsTest : public mixtest::MixTest {};

// A playing channel of constant float mono `value` (unscaled, both sides).
IStreamMixChannel* PlayConstant(float value, int frames = 4096) {
    ScriptedMusic* music = ScriptedMusic::Float(1, 44100, std::vector<float>(frames, value));
    IStreamMixChannel* channel = music->Cue(nullptr);
    channel->SetPaused(0);
    return channel;
}

}  // namespace

TEST_F(MixAllChannelsTest, UnityStereo16PassesEverySampleThroughAcrossRefillsThenStops) {
    std::vector<int16_t> samples;
    // (i * 7919) % 65536 - 32768 spans -32768..32767. For example, i = 0 gives -32768, which
    // divided by 32767 lies just below -1, so the expectation clips it with max.
    for (int i = 0; i < 2 * 700; ++i) samples.push_back(static_cast<int16_t>((i * 7919) % 65536 - 32768));
    std::atomic<int32_t> destroyed{0};
    ScriptedMusic* music = ScriptedMusic::Int16(2, 44100, samples);
    music->destroyCount = &destroyed;
    IStreamMixChannel* channel = music->Cue(nullptr);
    channel->SetPaused(0);

    // 900 frames (1800 floats) hold the 2 lead-in frames and all 700 frames of the track, leaving
    // 198 silent frames to check.
    const std::vector<float> out = MixBlocks(3, 300);
    // Two silent lead-in frames, then every sample / 32767 (clipped at -1),
    // the last frame of the track included, then silence.
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(out[k], 0.0f);
    for (size_t k = 0; k < samples.size(); ++k)
        ASSERT_EQ(out[k + 4], std::max(-1.0f, static_cast<float>(samples[k] / 32767.0))) << "sample " << k;
    for (size_t k = samples.size() + 4; k < out.size(); ++k) ASSERT_EQ(out[k], 0.0f) << k;
    EXPECT_EQ(channel->Playing(), 0);
    // 700 stereo frames of 2-byte samples are 2800 bytes, which is samples.size() * 2.
    EXPECT_EQ(channel->GetPosition(0), static_cast<int32_t>(samples.size() * 2));
    // Refills ask for the free part of the 1,024-byte buffer behind the carried frame.
    EXPECT_EQ(music->fillAsked.front(), 1020);
    EXPECT_EQ(music->fillAsked[1], 1020);
    EXPECT_EQ(music->playRatesSeen.front(), 1.0);

    // Stopping and then handing the channel over means the next block frees it. destroyCount
    // reaching 1 shows its music went with it.
    channel->Stop();
    StreamMix_FreeChannelWhenStopped(channel);
    MixBlocks(1, 16);
    EXPECT_EQ(destroyed, 1);
}

TEST_F(MixAllChannelsTest, EmptyListGivesSilenceAndStillServesACapture) {
    std::vector<float> out(2048, 5.0f);
    std::vector<float> captured(2048, 5.0f);
    // A null request arms a capture for the next block, and the call with a buffer collects it.
    // Both buffers start at 5.0, so every float must really be overwritten with 0.
    StreamMix_RequestMixCapture(nullptr, 0);
    MixAllChannels(out.data(), 1024);
    StreamMix_RequestMixCapture(captured.data(), 1024);
    EXPECT_EQ(out, std::vector<float>(2048, 0.0f));
    EXPECT_EQ(captured, std::vector<float>(2048, 0.0f));
}

TEST_F(MixAllChannelsTest, MasterVolumeThenClip) {
    struct Case {
        double master;
        std::vector<float> voices;
        float expected;
    };
    // Voices are summed in float, scaled by the double master, then clipped. For example, 0.9f +
    // 0.8f gives 1.7, which clips to 1, and at master 0.5 it gives 0.85. Master 3.0 on 0.25 stays
    // under the clip at 0.75.
    const Case cases[] = {
        {1.0, {0.9f, 0.8f}, 1.0f},           // 1.7 clips
        {0.5, {0.9f, 0.8f}, static_cast<float>(0.5 * static_cast<float>(0.9 + 0.8))},  // 0.85
        {-1.0, {0.4f}, -0.4f},
        {1.0, {-0.9f, -0.8f}, -1.0f},
        {3.0, {0.25f}, 0.75f},
        {0.0, {0.9f, 0.8f}, 0.0f},
    };
    for (const Case& c : cases) {
        for (float v : c.voices) PlayConstant(v);
        StreamMix_SetMasterVolume(c.master);
        StreamMix_RequestMixCapture(nullptr, 0);
        const std::vector<float> out = MixBlocks(1, 64);
        // Floats 20 and 21 are the two sides of frame 10, past any lead-in silence.
        EXPECT_EQ(out[20], c.expected) << "master " << c.master;
        EXPECT_EQ(out[21], c.expected) << "master " << c.master;
        // The capture is the block as it is output: scaled and clipped.
        std::vector<float> captured(out.size());
        StreamMix_RequestMixCapture(captured.data(), 64);
        EXPECT_EQ(captured, out) << "master " << c.master;
        mixtest::FreeAllChannels();
    }
}

TEST_F(MixAllChannelsTest, NonFiniteSettingsNeverReachTheOutput) {
    IStreamMixChannel* channel = PlayConstant(0.5f);
    const std::vector<float> before = MixBlocks(2, 64);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each setter gets NaN, +inf and -inf in turn. The checks below show that every one kept its
    // earlier value: 1.0 for volume, rate and master, and 0 for the adjuster.
    for (float bad : {nan, inf, -inf}) {
        channel->SetVolume(bad);
        channel->SetPan(bad);
        channel->SetRate(bad);
        StreamMix_SetMasterVolume(bad);
        StreamMix_SetChannelRateAdjuster(channel, bad);
    }
    EXPECT_EQ(channel->volume, 1.0f);
    EXPECT_EQ(channel->rate, 1.0f);
    EXPECT_EQ(StreamMix_GetMasterVolume(), 1.0);
    EXPECT_EQ(channel->mixer->rateAdjuster, 0.0);
    const std::vector<float> after = MixBlocks(2, 64);
    // The first 100 floats after the bad settings must equal the last 100 before them, so the
    // constant voice goes on unchanged.
    EXPECT_EQ(std::vector<float>(after.begin(), after.begin() + 100), std::vector<float>(before.end() - 100, before.end()));
}

TEST_F(MixAllChannelsTest, OutputStaysInRangeWhateverTheSourcesHold) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Non-finite float samples, opposite infinities on two voices, and a huge volume.
    for (float v : {inf, -inf, nan}) PlayConstant(v);
    // 0.5 times 3e38 times 1e300 overflows to infinity, and the first three voices add inf, -inf
    // and NaN. The range check also rejects NaN, since NaN fails both comparisons.
    PlayConstant(0.5f)->SetVolume(3.0e38f);
    StreamMix_SetMasterVolume(1.0e300);
    const std::vector<float> out = MixBlocks(2, 256);
    for (float v : out) ASSERT_TRUE(v >= -1.0f && v <= 1.0f) << v;
}

TEST_F(MixAllChannelsTest, CaptureCopiesAtMostTheBlockIntoTheRequestedFrames) {
    // 65536 frames keep this voice playing through every case.
    PlayConstant(0.25f, 1 << 16);
    struct Case {
        uint32_t asked;
        uint32_t blockFrames;
        size_t expectedFloats;
    };
    // The expected float count is 2 * min(asked, blockFrames). For example, 100 frames asked of a
    // 1024-frame block gives 200 floats, 4000 asked gives 2048, and 1024 asked of a 300-frame
    // block gives 600.
    for (const Case& c : {Case{1024, 1024, 2048}, Case{100, 1024, 200}, Case{4000, 1024, 2048}, Case{0, 1024, 0},
                          Case{1024, 300, 600}}) {
        StreamMix_RequestMixCapture(nullptr, 0);
        MixBlocks(1, c.blockFrames);
        std::vector<float> dest(10000, 9.0f);
        StreamMix_RequestMixCapture(dest.data(), c.asked);
        // The written length is found as the first 9.0 sentinel left, which holds only because the
        // mix never produces 9.0.
        const size_t written = std::find(dest.begin(), dest.end(), 9.0f) - dest.begin();
        EXPECT_EQ(written, c.expectedFloats) << "asked " << c.asked;
        // Checking starts at float 8, past the silent frames the first block begins with.
        for (size_t k = 8; k < written; ++k) ASSERT_EQ(dest[k], 0.25f);
    }
}

TEST_F(MixAllChannelsTest, EveryCallDeliversTheLatestServedBlockIntoItsOwnBuffer) {
    // Each block holds one value throughout: the value set before it.
    ScriptedMusic* music = ScriptedMusic::Float(1, 44100, {});
    IStreamMixChannel* channel = music->Cue(nullptr);
    channel->SetPaused(0);
    // With an empty music and rate 0, the mixer's first buffered frame is all that is ever read.
    // So writing that frame sets the value of every frame in the next block.
    channel->SetRate(0.0f);  // held: every frame repeats the value at the position
    auto blockOfValue = [&](float value) {
        float* frame = reinterpret_cast<float*>(channel->mixer->buffer);
        frame[0] = frame[1] = value;
        return MixBlocks(1, 16);
    };
    std::vector<float> a(32, -1.0f), b(32, -1.0f), c(32, -1.0f), d(32, -1.0f);

    // Two requests before one block: served once, by the first block after them.
    StreamMix_RequestMixCapture(nullptr, 0);
    StreamMix_RequestMixCapture(nullptr, 0);
    blockOfValue(0.1f);
    blockOfValue(0.2f);
    StreamMix_RequestMixCapture(a.data(), 16);
    EXPECT_EQ(a[0], 0.1f);
    EXPECT_EQ(a[31], 0.1f);
    // A request made after a block is served by the next one, never an older one.
    blockOfValue(0.3f);
    blockOfValue(0.4f);
    StreamMix_RequestMixCapture(b.data(), 16);
    EXPECT_EQ(b[0], 0.3f);
    // No block since the last request: the same block again, as the display
    // loop's buffer already holds it.
    StreamMix_RequestMixCapture(c.data(), 16);
    EXPECT_EQ(c[0], 0.3f);
    // A buffer handed over once is never written again: the engine keeps no
    // pointer to it, so the caller may free it at once.
    auto* gone = new std::vector<float>(32, -1.0f);
    StreamMix_RequestMixCapture(gone->data(), 16);
    delete gone;
    blockOfValue(0.5f);
    StreamMix_RequestMixCapture(d.data(), 16);
    EXPECT_EQ(d[0], 0.5f);
    EXPECT_EQ(a[0], 0.1f);
    EXPECT_EQ(b[0], 0.3f);
    EXPECT_EQ(c[0], 0.3f);
}

TEST_F(MixAllChannelsTest, ChannelHandedToTheListIsFreedOnceItStops) {
    std::atomic<int32_t> destroyed{0};
    ScriptedMusic* music = ScriptedMusic::Float(1, 44100, std::vector<float>(100000, 0.5f));
    music->destroyCount = &destroyed;
    IStreamMixChannel* channel = music->Cue(nullptr);
    channel->SetPaused(0);
    StreamMix_FreeChannelWhenStopped(channel);
    // Handing the channel over only marks it with autoFree; it stays in the list and keeps
    // playing.
    EXPECT_EQ(channel->autoFree.load(), 1);

    const std::vector<float> playing = MixBlocks(2, 64);
    EXPECT_EQ(CountChannels(), 1);
    EXPECT_EQ(playing.back(), 0.5f);
    EXPECT_EQ(destroyed, 0);

    channel->Stop();
    MixBlocks(1, 64);
    EXPECT_EQ(CountChannels(), 0);
    EXPECT_EQ(destroyed, 1);
}

TEST_F(MixAllChannelsTest, MusicThatEndsFreesAHandedOverChannelAfterItsLastFrames) {
    std::atomic<int32_t> destroyed{0};
    ScriptedMusic* music = ScriptedMusic::Float(1, 44100, std::vector<float>(300, 0.5f));
    music->destroyCount = &destroyed;
    IStreamMixChannel* channel = music->Cue(nullptr);
    channel->SetPaused(0);
    StreamMix_FreeChannelWhenStopped(channel);
    const std::vector<float> out = MixBlocks(8, 64);
    // 300 mono frames appear on both sides as 600 floats of 0.5. 512 mixed frames are enough to
    // play them out and then free the channel.
    EXPECT_EQ(std::count(out.begin(), out.end(), 0.5f), 600);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(CountChannels(), 0);
}

// A channel whose music has ended plays out what its mixer holds before it
// stops. A new music cued and resumed in that time plays; so does the old
// one after a seek and a resume.
TEST_F(MixAllChannelsTest, ChannelPlayingOutAnEndedMusicTakesANewCueOrASeek) {
    for (const bool recue : {true, false}) {
        SCOPED_TRACE(recue ? "cued again" : "sought");
        ScriptedMusic* first = ScriptedMusic::Float(1, 44100, std::vector<float>(300, 0.5f));
        IStreamMixChannel* channel = first->Cue(nullptr);
        channel->SetPaused(0);
        MixBlocks(27, 10);  // 270 frames: the music has ended, its last frames still buffered
        ASSERT_EQ(first->GetStatus(), 0);
        ASSERT_EQ(channel->Playing(), 1);
        float expected = 0.5f;
        if (recue) {
            ScriptedMusic::Float(1, 44100, std::vector<float>(3000, 0.25f))->Cue(channel);
            expected = 0.25f;
        } else {
            // Seeking back to 0 gives the ended music samples again, so the resume below plays 0.5
            // rather than silence.
            channel->Seek(0, 1);
        }
        channel->SetPaused(0);
        const std::vector<float> out = MixBlocks(2, 100);
        EXPECT_EQ(channel->Playing(), 1);
        EXPECT_EQ(out.back(), expected);
        mixtest::FreeAllChannels();
    }
}

TEST_F(MixAllChannelsTest, ListKeepsOrderAndRemovesEveryEntryOfAChannel) {
    // AllocChannel lists each new channel, so a second AddChannelToList of a makes three entries
    // in the order a, b, a. Removing a must drop both of its entries.
    IStreamMixChannel* a = AllocChannel();
    IStreamMixChannel* b = AllocChannel();
    AddChannelToList(a);
    EXPECT_EQ(CountChannels(), 3);
    EXPECT_EQ(ChannelList.first->channel, a);
    EXPECT_EQ(ChannelList.first->next->channel, b);
    EXPECT_EQ(ChannelList.last->channel, a);
    RemoveChannelFromList(a);
    EXPECT_EQ(CountChannels(), 1);
    EXPECT_EQ(ChannelList.first->channel, b);
    EXPECT_EQ(ChannelList.last->channel, b);
    // Removal only unlinks a, so the test deletes it itself.
    delete a;
    // A channel without a music adds nothing.
    EXPECT_EQ(MixBlocks(1, 8), std::vector<float>(16, 0.0f));
}

TEST_F(MixAllChannelsTest, AllocChannelLogsTheNewCount) {
    AllocChannel();
    testsupport::LogCapture log;
    AllocChannel();
    // The capture starts after the first AllocChannel, so it holds only the second channel's line,
    // with the count at 2.
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"StreamMix: AllocChannel #=2"});
}

TEST_F(MixAllChannelsTest, RateAdjusterAddsOrIsReplacedByTheOppositeSign) {
    IStreamMixChannel* channel = AllocChannel();
    struct Step {
        double value;
        double expected;
    };
    // A value of the same sign as the current adjuster adds to it, for example 0.5 then 0.25 gives
    // 0.75. A value of the opposite sign replaces it, and 0.0 leaves it unchanged at -0.3.
    for (const Step& s : {Step{0.5, 0.5}, Step{0.25, 0.75}, Step{-0.1, -0.1}, Step{-0.2, -0.1 + -0.2}, Step{0.0, -0.1 + -0.2},
                          Step{0.3, 0.3}}) {
        StreamMix_SetChannelRateAdjuster(channel, s.value);
        EXPECT_EQ(channel->mixer->rateAdjuster, s.expected) << s.value;
    }
}

TEST_F(MixAllChannelsTest, PausedChannelIsMixedWhileItsRateAdjusterRuns) {
    ScriptedMusic* music = ScriptedMusic::Float(1, 44100, std::vector<float>(10000, 0.5f));
    IStreamMixChannel* channel = music->Cue(nullptr);
    // The channel was never unpaused, so the block is silent and the music is not asked for bytes.
    EXPECT_EQ(MixBlocks(1, 64), std::vector<float>(128, 0.0f));
    EXPECT_EQ(music->fills, 0);
    // A nonzero adjuster makes the paused channel mixed again: fills happen, at the rate 0.5 the
    // music reports, yet deliver nothing.
    StreamMix_SetChannelRateAdjuster(channel, 0.5);
    MixBlocks(1, 64);
    // Mixed at ratio * adjuster; the music, told it is not active, delivers nothing.
    EXPECT_GT(music->fills, 0);
    EXPECT_EQ(music->playRatesSeen.back(), 0.5);
    EXPECT_EQ(music->fillDelivered.back(), 0);
    EXPECT_EQ(channel->Playing(), 0);
}

namespace {

// Passes its source through at half amplitude (float sources).
class HalfEffect final : public IStreamMixEffect {
public:
    // The destructor is private, so the music's destroyFunction is what deletes a HalfEffect.
    HalfEffect() { destroyFunction = [](IStreamMixMusic* m) { delete static_cast<HalfEffect*>(m); }; }
    int32_t Attach() override {
        ++attached;
        return 7;
    }
    int32_t FillBuffer(uint8_t* buffer, int32_t bytes) override {
        // The effect's status is passed down before each fill and read back after. This lets the
        // source's end reach the channel through the effect.
        source->status = status.load();
        const int32_t n = source->FillBuffer(buffer, bytes);
        float* f = reinterpret_cast<float*>(buffer);
        // n is in bytes, so n / 4 floats are halved.
        for (int32_t i = 0; i < n / 4; ++i) f[i] *= 0.5f;
        status = source->status.load();
        return n;
    }
    int32_t Seek(int32_t, int32_t) override { return 0; }
    int attached = 0;
    std::atomic<int32_t>* destroyCount = nullptr;

private:
    // When the effect goes, it releases the source it was given. This is how the wrapped music is
    // freed along with the chain.
    ~HalfEffect() {
        if (source != nullptr) source->Release();
    }
};

}  // namespace

TEST_F(MixAllChannelsTest, EffectStandsBetweenTheChannelAndItsMusic) {
    std::atomic<int32_t> destroyed{0};
    ScriptedMusic* music = ScriptedMusic::Float(1, 44100, std::vector<float>(10000, 0.5f));
    music->destroyCount = &destroyed;
    IStreamMixChannel* channel = music->Cue(nullptr);
    channel->SetPaused(0);
    auto* effect = new HalfEffect;
    effect->Retain();
    StreamMix_AddChannelEffect(channel, effect);
    EXPECT_EQ(effect->attached, 1);
    EXPECT_EQ(effect->source, music);
    EXPECT_EQ(channel->music, effect);
    EXPECT_EQ(music->GetRefCount(), 1);
    // The source's 0.5 samples come out halved to 0.25, which shows the channel now reads through
    // the effect.
    EXPECT_EQ(MixBlocks(1, 64).back(), 0.25f);
    mixtest::FreeAllChannels();
    EXPECT_EQ(destroyed, 1);
}
