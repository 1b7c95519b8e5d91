/*
 * Tests the audio driver registry and the sound, channel and sample helpers, using fake drivers
 * that log their calls. The tests rely on a driver made through NewObject being registered, and on
 * it leaving the registry when its last Ref goes. SetAudioDriver finds a driver by name without
 * regard to case, shuts the current one down, then starts the one found. Each test holds its
 * drivers in locals, so they drop at its end, and logs into a Log that it shares with them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "HeadlessHome.h"
#include "TAudioDriver.h"
#include "TString.h"

namespace {

using Log = std::vector<std::string>;

// Every setter appends one line to the shared log and returns 0. Playing always reports 0.
class RecordingChannel : public TChannel {
public:
    explicit RecordingChannel(std::shared_ptr<Log> log) : log_(std::move(log)) {}
    int32_t Stop() override { return Record("stop"); }
    // ResumeChannel arrives here as "paused 0".
    int32_t SetPaused(int32_t paused) override { return Record("paused " + std::to_string(paused)); }
    // std::to_string prints a float with six decimals, so the expected line is built with the same
    // call.
    int32_t SetVolume(float volume) override { return Record("volume " + std::to_string(volume)); }
    int32_t SetPan(float) override { return Record("pan"); }
    int32_t SetDepth(float) override { return Record("depth"); }
    int32_t SetRate(float) override { return Record("rate"); }
    int32_t Playing() override { return 0; }

private:
    int32_t Record(const std::string& line) {
        log_->push_back(line);
        return 0;
    }
    std::shared_ptr<Log> log_;
};

// Keeps the sample and flags it was made with, so a test can check what LoadSound handed to the
// driver. Play and Cue return the channel they are given.
class RecordingSound : public TSound {
public:
    RecordingSound(Ref<TAudioSample> sample, int32_t flags) : sample(std::move(sample)), flags(flags) {}
    Ref<TChannel> Play(const Ref<TChannel>& channel) override { return channel; }
    Ref<TChannel> Cue(const Ref<TChannel>& channel) override { return channel; }
    Ref<TAudioSample> sample;
    int32_t flags;
};

// Each driver writes to its own log, which it shares with the test that made
// it, so a driver left current by one test cannot write into another's log.
class FakeDriver : public TAudioDriver {
public:
    // startResult defaults to 1, a successful start, and 0 makes Startup fail.
    FakeDriver(std::string name, std::shared_ptr<Log> log, int32_t startResult = 1)
        : name_(std::move(name)), log_(std::move(log)), startResult_(startResult) {}
    std::string Name() override { return name_; }
    int32_t Startup() override {
        log_->push_back("start " + name_);
        return startResult_;
    }
    int32_t Shutdown() override {
        log_->push_back("stop " + name_);
        return 1;
    }
    Ref<TSound> CreateSound(const Ref<TAudioSample>& sample, int32_t flags) override {
        return NewObject<RecordingSound>(sample, flags);
    }
    // Channels write into their driver's log, so their calls appear in the test's Log.
    Ref<TChannel> AllocChannel() override { return NewObject<RecordingChannel>(log_); }

private:
    std::string name_;
    std::shared_ptr<Log> log_;
    int32_t startResult_;
};

TEST(SetAudioDriver, MatchesTheNameIgnoringCaseAndStartsTheDriver) {
    auto log = std::make_shared<Log>();
    const auto driver = NewObject<FakeDriver>("StreamMix RtAudio", log);
    // The log is cleared on each pass, so its last line shows that this selection started the
    // driver again.
    for (const char* name : {"StreamMix RtAudio", "STREAMMIX RTAUDIO", "streammix rtaudio"}) {
        log->clear();
        EXPECT_EQ(SetAudioDriver(name), 1) << name;
        EXPECT_EQ(CurrentAudioDriver(), driver);
        // Selecting the current driver again restarts it.
        EXPECT_EQ(log->back(), "start StreamMix RtAudio") << name;
    }
    // The name must match in full length: neither a prefix nor an extra trailing blank matches.
    EXPECT_EQ(SetAudioDriver("StreamMix"), 0) << "no prefix match";
    EXPECT_EQ(SetAudioDriver("StreamMix RtAudio "), 0) << "no trailing blank";
}

TEST(SetAudioDriver, AnUnknownNameLeavesTheWorkingDriverRunning) {
    auto log = std::make_shared<Log>();
    const auto working = NewObject<FakeDriver>("Working", log);
    ASSERT_EQ(SetAudioDriver("working"), 1);
    log->clear();

    EXPECT_EQ(SetAudioDriver("No Such Driver"), 0);
    // log->front() is read only when the log is not empty, since the message is built only on
    // failure.
    EXPECT_TRUE(log->empty()) << "the working driver was touched: " << log->front();
    EXPECT_EQ(CurrentAudioDriver(), working);
}

TEST(SetAudioDriver, ShutsTheCurrentDriverDownBeforeStartingTheNewOne) {
    auto log = std::make_shared<Log>();
    const auto first = NewObject<FakeDriver>("First", log);
    const auto second = NewObject<FakeDriver>("Second", log);
    ASSERT_EQ(SetAudioDriver("First"), 1);
    log->clear();

    EXPECT_EQ(SetAudioDriver("Second"), 1);
    // The order is fixed: the old driver stops before the new one starts.
    EXPECT_EQ(*log, (Log{"stop First", "start Second"}));
    EXPECT_EQ(CurrentAudioDriver(), second);
}

TEST(SetAudioDriver, TheNewestOfTwoEqualNamesWins) {
    auto oldLog = std::make_shared<Log>(), newLog = std::make_shared<Log>();
    const auto older = NewObject<FakeDriver>("Twin", oldLog);
    const auto newer = NewObject<FakeDriver>("TWIN", newLog);
    // Both names match "twin", and the newer registration is chosen, so the older driver is never
    // started.
    EXPECT_EQ(SetAudioDriver("twin"), 1);
    EXPECT_EQ(CurrentAudioDriver(), newer);
    EXPECT_TRUE(oldLog->empty());
}

TEST(SetAudioDriver, AFailedStartupLeavesNoCurrentDriver) {
    auto log = std::make_shared<Log>();
    const auto working = NewObject<FakeDriver>("Good", log);
    const auto broken = NewObject<FakeDriver>("Broken", log, 0);
    ASSERT_EQ(SetAudioDriver("Good"), 1);
    log->clear();

    EXPECT_EQ(SetAudioDriver("Broken"), 0);
    // Good is stopped before Broken's start fails, so no driver is left running.
    EXPECT_EQ(*log, (Log{"stop Good", "start Broken"}));
    EXPECT_EQ(CurrentAudioDriver(), nullptr);
}

TEST(SetAudioDriver, ADestroyedDriverLeavesTheRegistry) {
    auto log = std::make_shared<Log>();
    // The Ref returned here is a temporary, dropped at the end of the statement, so the driver is
    // already gone from the registry.
    NewObject<FakeDriver>("Short-lived", log);  // dropped at once
    EXPECT_EQ(SetAudioDriver("Short-lived"), 0);
    EXPECT_TRUE(log->empty());
}

// A driver whose Name drops another driver's last holder.
class DroppingDriver : public FakeDriver {
public:
    DroppingDriver(std::shared_ptr<Log> log, Ref<TAudioDriver>* dropped)
        : FakeDriver("Dropper", std::move(log)), dropped_(dropped) {}
    // Asking for this driver's name drops the Ref the test holds, which is the other driver's only
    // holder, while the search is still going.
    std::string Name() override {
        dropped_->reset();
        return FakeDriver::Name();
    }

private:
    Ref<TAudioDriver>* dropped_;
};

TEST(SetAudioDriver, ADriverDroppedDuringTheSearchIsPassedOver) {
    auto log = std::make_shared<Log>();
    Ref<TAudioDriver> older = NewObject<FakeDriver>("Older", log);
    // Dropper's Name runs before Older is reached, so Older has already left the registry, the
    // search finds nothing and nothing is started.
    const auto newer = NewObject<DroppingDriver>(log, &older);  // asked first: the registry is newest first
    EXPECT_EQ(SetAudioDriver("Older"), 0);
    EXPECT_EQ(older, nullptr);
    EXPECT_TRUE(log->empty());
}

TEST(TSound, LoadHandsASampleToTheCurrentDriver) {
    auto log = std::make_shared<Log>();
    const auto driver = NewObject<FakeDriver>("Sounds", log);
    ASSERT_EQ(SetAudioDriver("Sounds"), 1);

    const Ref<TAudioSample> sample = CreateAudioSample(100, 22050, SF_STEREO16LE);
    // LoadSound hands the sample and flags on to the driver's CreateSound, and the downcast
    // recovers the RecordingSound to inspect them.
    const auto sound = DowncastObject<RecordingSound>(driver->LoadSound(sample, 1));
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->sample, sample);
    EXPECT_EQ(sound->flags, 1);
    // With no sample loaders registered, loading by name gives null, and so does a null name.
    EXPECT_EQ(TSound::Load(NewString("track.wav"), 0), nullptr) << "no sample loaders";
    EXPECT_EQ(TSound::Load(nullptr, 0), nullptr);
}

TEST(TChannel, ChannelCallsReachTheChannelAndIgnoreNull) {
    auto log = std::make_shared<Log>();
    const auto driver = NewObject<FakeDriver>("Channels", log);
    const Ref<TChannel> channel = driver->AllocChannel();
    StopChannel(channel);
    ResumeChannel(channel);
    SetChannelVolume(channel, 0.25f);
    EXPECT_EQ(*log, (Log{"stop", "paused 0", "volume " + std::to_string(0.25f)}));

    // Null channels are ignored, and no log lines are added for them.
    StopChannel(nullptr);
    ResumeChannel(nullptr);
    SetChannelVolume(nullptr, 1.0f);
}

TEST(TAudioSample, FormatsGiveBytesAndChannelsPerFrame) {
    struct Case {
        int32_t format, bytes, channels;
    };
    // Bytes per frame are bytes per sample times channels: stereo 16-bit is 2 × 2 = 4. Formats 0,
    // 7 and -1 are unknown and give 0 for both.
    const Case cases[] = {{0, 0, 0},
                          {SF_MONO8, 1, 1},
                          {SF_MONO16LE, 2, 1},
                          {SF_MONO16BE, 2, 1},
                          {SF_STEREO8, 2, 2},
                          {SF_STEREO16LE, 4, 2},
                          {SF_STEREO16BE, 4, 2},
                          {7, 0, 0},
                          {-1, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(SampleFormatBytes(c.format), c.bytes) << "format " << c.format;
        EXPECT_EQ(SampleFormatChannels(c.format), c.channels) << "format " << c.format;
    }
}

TEST(TAudioSample, CreateAllocatesLengthTimesBytesPerFrameOrGivesNull) {
    const Ref<TAudioSample> sample = CreateAudioSample(1000, 22050, SF_STEREO16LE);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->length, 1000);
    EXPECT_EQ(sample->hertz, 22050);
    EXPECT_EQ(sample->format, SF_STEREO16LE);
    // capacity counts frames, not bytes: 1000 frames of 4 bytes is 4000 bytes.
    EXPECT_EQ(sample->capacity, 1000);
    ASSERT_NE(sample->samples, nullptr);
    // Index 3999 is the last of the 4000 bytes, and every byte before it must start at zero.
    sample->samples[3999] = 0x7f;  // the last byte belongs to the sample
    for (int i = 0; i < 3999; ++i) ASSERT_EQ(sample->samples[i], 0);

    // A zero length is accepted, while an unknown format or a negative length gives null.
    EXPECT_NE(CreateAudioSample(0, 44100, SF_MONO8), nullptr);
    EXPECT_EQ(CreateAudioSample(10, 44100, 0), nullptr);
    EXPECT_EQ(CreateAudioSample(10, 44100, 7), nullptr);
    EXPECT_EQ(CreateAudioSample(-1, 44100, SF_MONO8), nullptr);
    // 0x40000000 frames × 4 bytes does not fit in 32 bits, so creation is refused.
    EXPECT_EQ(CreateAudioSample(0x40000000, 44100, SF_STEREO16LE), nullptr) << "2^32 bytes";
}

}  // namespace
