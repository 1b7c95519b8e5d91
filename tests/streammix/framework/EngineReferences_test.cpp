// Engine references across the framework boundary: every handle gives back
// exactly the references it took, once, on every path; and the memory an
// engine music or sound reads (a bank, a sample) stays valid while an engine
// channel still plays it after every handle is gone, and is freed once
// afterwards. Run under AddressSanitizer, a read of freed memory fails here.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "../MixTestHelpers.h"
#include "../players/WavBytes.h"
#include "ChannelList.h"
#include "FrameworkTesting.h"
#include "IStreamMixChannel.h"
#include "StreamMixOperations.h"
#include "TMusicFormats.h"
#include "TStreamMixDriver.h"
#include "TStreamMixSound.h"

namespace {

using frameworktest::CountingFile;
using frameworktest::Ledger;
using frameworktest::Stereo16;

class EngineReferencesTest : public frameworktest::CountingMixTest {
protected:
    void SetUp() override {
        CountingMixTest::SetUp();
        StreamMixLoader::Create(TMusicWav::Loader, "wav", "wav");
    }

    // Every reference given back once, and the music destroyed once.
    static void ExpectAllGivenBack(int32_t retains) {
        EXPECT_EQ(Ledger().retains, retains);
        EXPECT_EQ(Ledger().releases, retains);
        EXPECT_EQ(Ledger().destroys, 1);
    }

    // Mixes `blocks` blocks of 256 frames: the only channel plays `samples`
    // (16-bit stereo) after two frames of lead-in, and ends within them.
    static void MixesToTheEnd(const std::vector<int16_t>& samples, int blocks) {
        const std::vector<float> out = mixtest::MixBlocks(blocks, 256);
        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_EQ(out[i + 4], static_cast<float>(samples[i] / 32767.0)) << "sample " << i;
        EXPECT_EQ(CountChannels(), 0);
    }

    // A counting music of `frames` frames, as a bank.
    static Ref<TBank> Song(int32_t frames) { return frameworktest::BankOf(CountingFile(16, 2, Stereo16(frames))); }
};

TEST_F(EngineReferencesTest, LoadedMusicAloneHoldsOne) {
    Ref<TMusic> music = LoadMusic(Song(10));
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->Music->GetRefCount(), 1);
    music = nullptr;
    ExpectAllGivenBack(1);
}

TEST_F(EngineReferencesTest, CuedMusicIsGivenBackByItsHandlesAndThenTheMix) {
    Ref<TStreamMixChannel> channel = CueMusic(Song(10), 1);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->_music->Music->GetRefCount(), 3) << "the music handle, the channel handle, the engine channel";
    EXPECT_EQ(channel->_music->Music->GetLoopMode(), 1);
    EXPECT_EQ(channel->_channel->GetLoopMode(), 1);
    channel = nullptr;
    EXPECT_EQ(Ledger().destroys, 0) << "the engine channel holds it until the mix frees the channel";
    mixtest::MixBlocks(1, 64);
    ExpectAllGivenBack(3);
}

TEST_F(EngineReferencesTest, OneMusicCuedTwiceGivesTwoChannelsOnIt) {
    Ref<TMusic> music = LoadMusic(Song(10));
    Ref<TStreamMixChannel> first = CueMusic(music, 0);
    Ref<TStreamMixChannel> second = CueMusic(music, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->_channel, second->_channel);
    EXPECT_EQ(first->_channel->music, music->Music);
    EXPECT_EQ(second->_channel->music, music->Music);
    EXPECT_EQ(first->_music, music);
    EXPECT_EQ(music->Music->GetRefCount(), 5);
    music = nullptr;
    first = second = nullptr;
    mixtest::MixBlocks(1, 64);
    ExpectAllGivenBack(5);
}

TEST_F(EngineReferencesTest, AChannelDroppedWhilePlayingPlaysToTheEnd) {
    Ref<TStreamMixChannel> channel = PlayMusic(Song(300), 0);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->Playing(), 1);
    IStreamMixChannel* engine = channel->_channel;
    channel = nullptr;
    EXPECT_EQ(engine->music->GetRefCount(), 1) << "only the engine channel's own";
    const std::vector<float> out = mixtest::MixBlocks(2, 256);
    // Two frames of lead-in, then frame k is k + 1 on the left.
    for (int32_t k = 0; k < 300; ++k) ASSERT_EQ(out[2 * (k + 2)], static_cast<float>((k + 1) / 32767.0)) << k;
    EXPECT_EQ(Ledger().destroys, 0);
    mixtest::MixBlocks(1, 64);
    EXPECT_EQ(CountChannels(), 0);
    ExpectAllGivenBack(3);
}

// The bank is dropped by everything but the player, and the music handle
// and channel handle with it: the mix still reads the bank's memory, and the
// bank is freed once the engine channel is.
TEST_F(EngineReferencesTest, ABanksMemoryLivesAsLongAsThePlayerReadingIt) {
    const std::vector<int16_t> samples = mixtest::Ramp(2000, 2);
    wavbytes::Bytes pcm;
    for (int16_t s : samples) wavbytes::Put16(pcm, static_cast<uint16_t>(s));
    Ref<TBank> bank = frameworktest::BankOf(wavbytes::Riff({wavbytes::Fmt(1, 2, 44100, 16), wavbytes::Data(pcm)}));
    const std::weak_ptr<TBank> watch = bank;

    Ref<TStreamMixChannel> channel = PlayMusic(bank, 0);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->_music->Bank, bank);
    bank = nullptr;
    channel = nullptr;
    EXPECT_FALSE(watch.expired());

    MixesToTheEnd(samples, 9);
    EXPECT_TRUE(watch.expired()) << "freed with the player";
}

// The same for a sound: the sample goes with its sound handle and channel
// handle while the engine channel plays it.
TEST_F(EngineReferencesTest, ASamplesMemoryLivesAsLongAsTheEngineSoundReadingIt) {
    const std::vector<int16_t> samples = mixtest::Ramp(700, 2);
    Ref<TAudioSample> sample = CreateAudioSample(700, 44100, SF_STEREO16LE);
    std::memcpy(sample->samples, samples.data(), samples.size() * 2);
    const std::weak_ptr<TAudioSample> watch = sample;
    const Ref<TStreamMixDriver> driver = NewObject<TStreamMixDriver>();
    Ref<TSound> sound = driver->CreateSound(sample, 0);
    Ref<TChannel> channel = sound->Play(nullptr);
    IStreamMixMusic* engine = DowncastObject<TStreamMixSound>(sound)->_sound;
    EXPECT_EQ(engine->GetRefCount(), 3);
    sample = nullptr;
    sound = nullptr;
    EXPECT_EQ(engine->GetRefCount(), 3) << "the channel handle holds the sound handle";
    channel = nullptr;  // and with it the sound handle: each gives its reference back
    EXPECT_EQ(engine->GetRefCount(), 1) << "the engine channel's own";
    EXPECT_FALSE(watch.expired());

    MixesToTheEnd(samples, 4);
    EXPECT_TRUE(watch.expired()) << "freed with the engine sound";
}

}  // namespace
