// Sounds cued and played on channel handles, and what a channel handle and
// the channel functions do with its engine channel.

#include "TStreamMixSound.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "../MixTestHelpers.h"
#include "ChannelList.h"
#include "ChannelMixer.h"
#include "FrameworkTesting.h"
#include "IStreamMixChannel.h"
#include "MutexHandle.h"
#include "StreamMixOperations.h"
#include "TStreamMixChannel.h"
#include "TStreamMixDriver.h"

namespace {

using frameworktest::CountingFile;
using frameworktest::Ledger;
using frameworktest::Stereo16;

// A channel of some other driver: records whether anything touched it.
class ForeignChannel : public TChannel {
public:
    // Every override goes through Touch, so a touched count of zero proves that no cue, play or
    // channel call reached this channel.
    int32_t Stop() override { return Touch(); }
    int32_t SetPaused(int32_t) override { return Touch(); }
    int32_t SetVolume(float) override { return Touch(); }
    int32_t SetPan(float) override { return Touch(); }
    int32_t SetDepth(float) override { return Touch(); }
    int32_t SetRate(float) override { return Touch(); }
    int32_t Playing() override { return Touch(); }
    int touched = 0;

private:
    int32_t Touch() {
        ++touched;
        return 0;
    }
};

// Each test gets a fresh driver_, created only after the base fixture's SetUp, and every sound
// comes from that driver.
class SoundTest : public frameworktest::CountingMixTest {
protected:
    void SetUp() override {
        CountingMixTest::SetUp();
        driver_ = NewObject<TStreamMixDriver>();
    }

    // A sound over 100 frames of 16-bit stereo.
    Ref<TStreamMixSound> Sound(int32_t flags = 0) {
        // 100 frames of 16-bit stereo fill the sample's buffer with Stereo16's bytes before the
        // driver wraps it as a sound; flags reach CreateSound unchanged, and the tests pass 1 for
        // a looping sound.
        const Ref<TAudioSample> sample = CreateAudioSample(100, 44100, SF_STEREO16LE);
        const std::vector<uint8_t> pcm = Stereo16(100);
        std::copy(pcm.begin(), pcm.end(), sample->samples);
        return DowncastObject<TStreamMixSound>(driver_->CreateSound(sample, flags));
    }

    // Gives the stream-mix view of a channel, so tests can inspect its _sound, _music and _channel
    // fields.
    static Ref<TStreamMixChannel> Handle(const Ref<TChannel>& channel) {
        return DowncastObject<TStreamMixChannel>(channel);
    }

    Ref<TStreamMixDriver> driver_;
};

// Both a null channel and a channel of another driver count as no channel of its own: each Cue
// makes a new handle and engine channel, bound to the sound and paused until resumed.
TEST_F(SoundTest, CueWithoutAChannelOfItsOwnGivesANewPausedOne) {
    const Ref<TStreamMixSound> sound = Sound();
    const Ref<ForeignChannel> foreign = NewObject<ForeignChannel>();
    for (const Ref<TChannel>& given : {Ref<TChannel>(), Ref<TChannel>(foreign)}) {
        const Ref<TStreamMixChannel> channel = Handle(sound->Cue(given));
        ASSERT_NE(channel, nullptr);
        EXPECT_NE(channel, given);
        EXPECT_EQ(channel->_sound, sound);
        EXPECT_EQ(channel->_music, nullptr);
        ASSERT_NE(channel->_channel, nullptr);
        EXPECT_EQ(channel->_channel->music, sound->_sound);
        EXPECT_EQ(channel->Playing(), 0) << "cued is paused";
        ResumeChannel(channel);
        EXPECT_EQ(channel->Playing(), 1);
    }
    EXPECT_EQ(foreign->touched, 0);
    // Two cues, two engine channels: neither given channel was reused.
    EXPECT_EQ(CountChannels(), 2);

    // Play takes the same path as Cue and then resumes, still without calling the foreign channel.
    const Ref<TStreamMixChannel> played = Handle(sound->Play(foreign));
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(played->Playing(), 1) << "Play resumes";
    EXPECT_EQ(foreign->touched, 0);
}

TEST_F(SoundTest, CueingTheSameSoundAgainKeepsChannelAndCount) {
    const Ref<TStreamMixSound> sound = Sound();
    const Ref<TChannel> channel = sound->Cue(nullptr);
    IStreamMixChannel* engine = Handle(channel)->_channel;
    const int32_t count = sound->_sound->GetRefCount();
    // Worked count: one reference each for the sound handle, the channel handle and the engine
    // channel gives 3.
    EXPECT_EQ(count, 3) << "the sound handle, the channel handle and the engine channel";
    // Recueing the channel's own sound returns the same handle and engine channel and takes no
    // extra reference.
    EXPECT_EQ(sound->Cue(channel), channel);
    EXPECT_EQ(Handle(channel)->_channel, engine);
    EXPECT_EQ(sound->_sound->GetRefCount(), count);
    EXPECT_EQ(CountChannels(), 1);
}

// The music starts with 3 references; cueing a sound on its channel drops the music's binding,
// which was its last holder, so it is destroyed, while the engine channel is kept and rebound to
// the sound.
TEST_F(SoundTest, ASoundCuedWhereAMusicPlayedGivesTheMusicBack) {
    const std::vector<uint8_t> file = CountingFile(16, 2, Stereo16(50));
    Ref<TStreamMixChannel> channel = CueMusic(frameworktest::BankOf(file), 0);
    ASSERT_NE(channel, nullptr);
    IStreamMixChannel* engine = channel->_channel;
    IStreamMixMusic* music = channel->_music->Music;
    EXPECT_EQ(music->GetRefCount(), 3);

    const Ref<TStreamMixSound> sound = Sound();
    EXPECT_EQ(sound->Cue(channel), channel);
    EXPECT_EQ(channel->_channel, engine) << "the same engine channel, rebound";
    EXPECT_EQ(channel->_music, nullptr);
    EXPECT_EQ(Ledger().destroys, 1) << "the music had no other holder";
    EXPECT_EQ(Ledger().retains, Ledger().releases);
    EXPECT_EQ(sound->_sound->GetRefCount(), 3);

    // Dropping the handle releases only its own reference, 3 to 2; the engine channel gives back
    // its reference only after a mix block runs, leaving the sound handle's alone.
    channel = nullptr;  // gives back the sound's reference only
    EXPECT_EQ(sound->_sound->GetRefCount(), 2);
    mixtest::MixBlocks(1, 64);
    EXPECT_EQ(sound->_sound->GetRefCount(), 1);
    EXPECT_EQ(Ledger().releases, Ledger().retains);
}

TEST_F(SoundTest, ChannelHandleDrivesItsEngineChannel) {
    const Ref<TStreamMixSound> sound = Sound(1);
    const Ref<TStreamMixChannel> channel = Handle(sound->Play(nullptr));
    IStreamMixChannel& engine = *channel->_channel;
    EXPECT_EQ(channel->SetVolume(0.25f), 0);
    EXPECT_EQ(engine.volume, 0.25f);
    EXPECT_EQ(channel->SetRate(1.5f), 0);
    EXPECT_EQ(engine.rate, 1.5f);
    // A pan of -1 is hard left, so the right gain is exactly 0.
    EXPECT_EQ(channel->SetPan(-1.0f), 0);
    EXPECT_EQ(engine.mixer->gainRight, 0.0);
    // A stereo mix has no depth: volume, rate and pan stay.
    const double gainLeft = engine.mixer->gainLeft;
    EXPECT_EQ(channel->SetDepth(0.5f), 0);
    EXPECT_EQ(engine.volume, 0.25f);
    EXPECT_EQ(engine.rate, 1.5f);
    EXPECT_EQ(engine.mixer->gainLeft, gainLeft);
    EXPECT_EQ(engine.mixer->gainRight, 0.0);
    // The rate adjuster is written to the engine channel's mixer, not to the channel's own rate.
    EXPECT_EQ(channel->SetChannelRateAdjuster(0.125), 0);
    EXPECT_EQ(engine.mixer->rateAdjuster, 0.125);
    // Lock takes no lock: another thread, the audio thread say, can take
    // the mix's and the channel's.
    EXPECT_EQ(channel->Lock(), 0);
    // A second thread must be able to take both the mixer mutex and the channel mutex while Lock
    // is held; it unlocks each so that the mix and the main thread can go on.
    std::thread([&] {
        for (MutexHandle* lock : {&MixerMutex, engine.mutex}) {
            EXPECT_EQ(TryLockMutex(lock), 1);
            UnlockMutex(lock);
        }
    }).join();
    EXPECT_EQ(channel->Unlock(), 0);
    EXPECT_EQ(channel->Playing(), 1);
    // The channel is resumed before each pause so every value, including 2 and -1, is seen to stop
    // a playing channel.
    for (int32_t paused : {1, 2, -1}) {
        ResumeChannel(channel);
        EXPECT_EQ(channel->SetPaused(paused), 0);
        EXPECT_EQ(engine.playing, 0) << "any non-zero value pauses: " << paused;
    }
    EXPECT_EQ(channel->SetPaused(0), 0);
    EXPECT_EQ(engine.playing, 1);
    EXPECT_EQ(channel->Stop(), 0);
    EXPECT_EQ(channel->Playing(), 0);

    // A handle without an engine channel does nothing.
    const Ref<TStreamMixChannel> bare = NewObject<TStreamMixChannel>();
    // The sum is 0 only if each call on a handle without an engine channel returns 0.
    EXPECT_EQ(bare->Stop() + bare->SetPaused(0) + bare->SetVolume(1) + bare->Playing(), 0);
}

TEST_F(SoundTest, ChannelFunctionsActOnlyOnAnEngineBackedChannel) {
    const Ref<TStreamMixSound> sound = Sound(1);  // looping
    const Ref<TChannel> channel = sound->Cue(nullptr);
    IStreamMixChannel& engine = *Handle(channel)->_channel;
    // Unit 1 counts frames and unit 0 counts bytes: 100 frames times 4 bytes per 16-bit stereo
    // frame gives 400, and a seek to frame 10 reports byte 40.
    EXPECT_EQ(GetChannelLength(channel, 1), 100);
    EXPECT_EQ(GetChannelLength(channel, 0), 400);
    EXPECT_EQ(SeekChannel(channel, 10, 1), 40);
    EXPECT_EQ(GetChannelPosition(channel, 1), 10);
    EXPECT_EQ(ChannelSeekable(channel), 0) << "an in-memory sound seeks, but says it does not";
    EXPECT_EQ(SetChannelLoopMode(channel, 1), 0);
    EXPECT_EQ(GetChannelLoopMode(channel), 1);
    // With the points 5 and 20, the engine's loop starts at 20 and runs to the end of the sound:
    // 100 minus 20 gives a length of 80.
    EXPECT_EQ(SetChannelLoopPoints(channel, 5, 20), 0);
    EXPECT_EQ(engine.loopStart, 20);
    EXPECT_EQ(engine.loopLength, 80);
    // 7.0 is a marker value: a paused channel overwrites it with 0, while a call that does nothing
    // leaves it in place.
    double left = 7.0, right = 7.0;
    EXPECT_EQ(GetChannelPeaks(channel, left, right), 0);
    EXPECT_EQ(left, 0.0) << "paused: no level";

    // None of these objects has an engine channel (a null, a foreign channel, a bare handle and a
    // sound): getters give 0, seeks give -1 and peaks are left unwritten.
    const Ref<Object> others[] = {nullptr, NewObject<ForeignChannel>(), NewObject<TStreamMixChannel>(), sound};
    for (const Ref<Object>& other : others) {
        EXPECT_EQ(GetChannelLength(other, 1), 0);
        EXPECT_EQ(GetChannelPosition(other, 1), 0);
        EXPECT_EQ(SeekChannel(other, 10, 1), -1);
        EXPECT_EQ(ChannelSeekable(other), -1);
        EXPECT_EQ(GetChannelLoopMode(other), 0);
        SetChannelLoopMode(other, 0);
        SetChannelLoopPoints(other, 1, 2);
        left = right = 7.0;
        EXPECT_EQ(GetChannelPeaks(other, left, right), 0);
        EXPECT_EQ(left, 7.0);
        EXPECT_EQ(right, 7.0);
    }
    // The setters on the other objects must not have reached the cued channel's engine or the
    // sound it plays.
    EXPECT_EQ(engine.loopMode, 1) << "untouched by the calls on other objects";
    EXPECT_EQ(engine.loopStart, 20);
    EXPECT_EQ(sound->_sound->loopMode, 1) << "nor the sound's own loop mode";
}

}  // namespace
