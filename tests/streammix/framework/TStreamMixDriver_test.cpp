// The framework-side driver: sounds and channels it makes, the engine's own
// driver map and its selection notices, and the RtAudio driver module.

#include "TStreamMixDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../MixTestHelpers.h"
#include "ChannelList.h"
#include "IStreamMixAudioDriver.h"
#include "IStreamMixChannel.h"
#include "IStreamMixSound.h"
#include "Notify.h"
#include "StreamMixModule.h"
#include "TAudioSample.h"
#include "TMap.h"
#include "TStreamMixChannel.h"
#include "TStreamMixRtAudioDriver.h"
#include "TStreamMixSound.h"
#include "TStreamMixStreamDriver.h"
#include "TestSupport.h"

namespace {

// An engine driver that only counts and answers.
class FakeEngineDriver : public IStreamMixAudioDriver {
public:
    // Counts each start and answers with startupResult, which a test can change to make a start
    // fail.
    int32_t Startup() override {
        ++startups;
        return startupResult;
    }
    int32_t Shutdown() override {
        ++shutdowns;
        return 1;
    }
    void NoOp() override {}

    int32_t startupResult = 1;
    int startups = 0;
    int shutdowns = 0;
};

// One notice's text and whether it was marked serious.
struct Notice {
    std::string text;
    bool serious;
};

class DriverTest : public mixtest::MixTest {
protected:
    // Brings up the engine module and collects every notice a test produces into notices_.
    void SetUp() override {
        mixtest::MixTest::SetUp();
        InitStreamMixModule();
        SetNotifyHandler([this](const std::string&, const std::string& text, bool serious) {
            notices_.push_back({text, serious});
        });
    }
    void TearDown() override {
        // The handler captures `this`, so it is removed before the fixture goes.
        SetNotifyHandler(nullptr);
        mixtest::MixTest::TearDown();
    }

    // A driver over `engine` answering to `name`.
    static Ref<TStreamMixDriver> Driver(FakeEngineDriver* engine, const std::string& name) {
        const Ref<TStreamMixDriver> driver = NewObject<TStreamMixDriver>();
        driver->_driver = engine;
        driver->_name = name;
        return driver;
    }

    std::vector<Notice> notices_;
};

TEST_F(DriverTest, ForwardsStartupAndShutdownAndAnswersToItsName) {
    FakeEngineDriver engine;
    const Ref<TStreamMixDriver> driver = Driver(&engine, "StreamMix Fake");
    EXPECT_EQ(driver->Name(), "StreamMix Fake");
    // Selection ignores case: "streammix fake" finds "StreamMix Fake", starts its engine once and
    // makes it current.
    EXPECT_EQ(SetAudioDriver("streammix fake"), 1);
    EXPECT_EQ(CurrentAudioDriver(), driver);
    EXPECT_EQ(engine.startups, 1);
    engine.startupResult = 0;
    // With the start now failing, selection returns 0, the engine has been shut down once, and no
    // driver is left current.
    EXPECT_EQ(SetAudioDriver("STREAMMIX FAKE"), 0) << "a driver that does not start";
    EXPECT_EQ(engine.shutdowns, 1);
    EXPECT_EQ(CurrentAudioDriver(), nullptr);

    // With no engine driver, start and shutdown give 0 and no channel can be made.
    const Ref<TStreamMixDriver> none = Driver(nullptr, "no engine");
    EXPECT_EQ(none->Startup(), 0);
    EXPECT_EQ(none->Shutdown(), 0);
    EXPECT_EQ(none->AllocChannel(), nullptr);
}

TEST_F(DriverTest, SetDriverStartsByNameAnyCaseAndTellsWhatFailed) {
    FakeEngineDriver working, broken;
    broken.startupResult = 0;
    const Ref<TStreamMixDriver> a = Driver(&working, "Working Driver");
    const Ref<TStreamMixDriver> b = Driver(&broken, "Broken Driver");
    EXPECT_EQ(TStreamMixStreamDriver::AddDriver(a, "Working Driver"), 0);
    EXPECT_EQ(TStreamMixStreamDriver::AddDriver(b, "Broken Driver"), 0);

    // The name matches in any case; the engine starts but the driver does not become current.
    EXPECT_EQ(TStreamMixStreamDriver::SetDriver("WORKING DRIVER"), 0);
    EXPECT_EQ(working.startups, 1);
    EXPECT_TRUE(notices_.empty());
    EXPECT_EQ(CurrentAudioDriver(), nullptr) << "only started, not made current";

    // SetDriver returns 0 whether it starts, finds nothing or fails to start; only the notices
    // tell the cases apart, each quoting the name as given.
    EXPECT_EQ(TStreamMixStreamDriver::SetDriver("No Such DRIVER"), 0);
    EXPECT_EQ(TStreamMixStreamDriver::SetDriver("Broken driver"), 0);
    EXPECT_EQ(broken.startups, 1);
    ASSERT_EQ(notices_.size(), 2u);
    EXPECT_EQ(notices_[0].text, "Unable to find streammix audio driver \"No Such DRIVER\"");
    EXPECT_EQ(notices_[1].text, "Unable to start streammix audio stream driver \"Broken driver\"");
    EXPECT_FALSE(notices_[0].serious);
    EXPECT_FALSE(notices_[1].serious);
}

// Names differing only in case share one entry and the later driver replaces the earlier; a null
// driver and an empty name add nothing, so the map grows by one.
TEST_F(DriverTest, AddDriverKeepsOneEntryPerNameIgnoringCase) {
    FakeEngineDriver first, second;
    const Ref<TStreamMixDriver> a = Driver(&first, "Twin");
    const Ref<TStreamMixDriver> b = Driver(&second, "Twin");
    const int32_t before = DriverMap->Count();
    TStreamMixStreamDriver::AddDriver(a, "Twin Driver");
    TStreamMixStreamDriver::AddDriver(b, "TWIN driver");
    TStreamMixStreamDriver::AddDriver(nullptr, "Null Driver");
    TStreamMixStreamDriver::AddDriver(a, "");
    EXPECT_EQ(DriverMap->Count(), before + 1);
    EXPECT_EQ(MapValueForKey(DriverMap, "twin driver"), b);
}

TEST_F(DriverTest, CreateSoundAsksTheEngineForTheSamplesFormatOverItsMemory) {
    const Ref<TStreamMixDriver> driver = Driver(nullptr, "sounds");
    struct Row {
        int32_t format;
        int32_t frames;
        int32_t hertz;
        int32_t flags;
        int32_t channels;
        int32_t bits;
        int32_t bytes;
    };
    // Length in bytes is frames × channels × bits / 8, e.g. 1000 × 2 × 2 = 4000 and 3 × 2 × 2 =
    // 12; bit 0 of the flags becomes the loop mode, so flags 3 loops.
    const Row rows[] = {
        {SF_STEREO16LE, 1000, 22050, 0, 2, 16, 4000}, {SF_MONO8, 10, 8000, 1, 1, 8, 10},
        {SF_MONO16BE, 10, 11025, 0, 1, 16, 20},       {SF_STEREO8, 10, 44100, 0, 2, 8, 20},
        {SF_MONO16LE, 0, 44100, 0, 1, 16, 0},         {SF_STEREO16BE, 3, 48000, 3, 2, 16, 12},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "format " << row.format);
        const Ref<TAudioSample> sample = CreateAudioSample(row.frames, row.hertz, row.format);
        // Marks the first byte only when there is memory; a zero-frame sample has none.
        if (row.bytes > 0) sample->samples[0] = 0x12;
        const auto sound = DowncastObject<TStreamMixSound>(driver->CreateSound(sample, row.flags));
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->_audiosample, sample);
        const auto* engine = static_cast<const IStreamMixSound*>(sound->_sound);
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(engine->channels, row.channels);
        EXPECT_EQ(engine->bits, row.bits);
        EXPECT_EQ(engine->sampleRate, row.hertz);
        EXPECT_EQ(engine->length, row.bytes);
        EXPECT_EQ(engine->data, sample->samples) << "read in place, unconverted";
        EXPECT_EQ(engine->loopMode, row.flags & 1);
        EXPECT_EQ(sound->_sound->GetRefCount(), 1) << "the handle's own reference";
    }
}

// A sample's fields are the caller's to change after it is made: the sound
// is made only when the length in bytes of the format it now names lies
// within the memory the sample holds from `samples` on.
TEST_F(DriverTest, CreateSoundReadsOnlyTheMemoryTheSampleHolds) {
    const Ref<TStreamMixDriver> driver = Driver(nullptr, "sounds");
    struct Row {
        const char* name;
        int32_t frames;  // as made
        int32_t format;  // as made
        std::function<void(TAudioSample&)> change;
        int32_t bytes;  // the engine sound's length; -1: refused
    };
    // The needed bytes follow the current format and length and must fit the memory made at
    // creation: 100 stereo 16-bit frames give 400, so a length of 101 needs 404 and is refused
    // even with capacity raised, and moving `samples` on one byte leaves 399 for 400.
    const Row rows[] = {
        {"format 0", 100, SF_STEREO16LE, [](TAudioSample& s) { s.format = 0; }, -1},
        {"format 7", 100, SF_STEREO16LE, [](TAudioSample& s) { s.format = 7; }, -1},
        {"format -1", 100, SF_STEREO16LE, [](TAudioSample& s) { s.format = -1; }, -1},
        {"a longer length", 100, SF_STEREO16LE, [](TAudioSample& s) { s.length = 101; }, -1},
        {"a longer length and capacity", 100, SF_STEREO16LE,
         [](TAudioSample& s) { s.length = s.capacity = 101; }, -1},
        {"a negative length", 100, SF_STEREO16LE, [](TAudioSample& s) { s.length = -1; }, -1},
        {"one mono 8-bit frame named stereo 16-bit", 1, SF_MONO8, [](TAudioSample& s) { s.format = SF_STEREO16LE; },
         -1},
        {"samples moved on by a byte", 100, SF_STEREO16LE, [](TAudioSample& s) { ++s.samples; }, -1},
        {"samples null", 100, SF_STEREO16LE, [](TAudioSample& s) { s.samples = nullptr; }, -1},
        {"a wider format the memory still holds", 4, SF_MONO16LE,
         [](TAudioSample& s) {
             // Four mono 16-bit frames hold 8 bytes, exactly two stereo 16-bit frames, so this
             // change fits.
             s.format = SF_STEREO16LE;
             s.length = 2;
         },
         8},
        {"a narrower format", 2, SF_STEREO16LE, [](TAudioSample& s) { s.format = SF_MONO8; }, 2},
        {"a shorter length, a smaller capacity", 100, SF_MONO16LE,
         [](TAudioSample& s) { s.length = s.capacity = 10; }, 20},
        {"samples moved on, the length shortened to fit", 100, SF_MONO8,
         [](TAudioSample& s) {
             // 100 mono 8-bit bytes less the 10 skipped leave 90, which a length of 90 fills
             // exactly.
             s.samples += 10;
             s.length = 90;
         },
         90},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Ref<TAudioSample> sample = CreateAudioSample(row.frames, 44100, row.format);
        ASSERT_NE(sample, nullptr);
        row.change(*sample);
        // Captures the log around the call; a refused row must write nothing to it.
        testsupport::LogCapture log;
        const auto sound = DowncastObject<TStreamMixSound>(driver->CreateSound(sample, 0));
        if (row.bytes < 0) {
            EXPECT_EQ(sound, nullptr);
            EXPECT_TRUE(log.Lines().empty()) << "no engine sound is made";
            continue;
        }
        ASSERT_NE(sound, nullptr);
        const auto* engine = static_cast<const IStreamMixSound*>(sound->_sound);
        EXPECT_EQ(engine->length, row.bytes);
        EXPECT_EQ(engine->data, sample->samples);
    }
    EXPECT_EQ(driver->CreateSound(nullptr, 0), nullptr);
}

// A channel from the driver is counted in the channel list with nothing cued and not playing;
// resuming it with nothing cued does not keep it alive.
TEST_F(DriverTest, AllocChannelGivesAListedSilentChannel) {
    FakeEngineDriver engine;
    const Ref<TStreamMixDriver> driver = Driver(&engine, "channels");
    for (const bool resumed : {false, true}) {
        SCOPED_TRACE(resumed ? "resumed with nothing cued" : "as made");
        auto channel = DowncastObject<TStreamMixChannel>(driver->AllocChannel());
        ASSERT_NE(channel, nullptr);
        ASSERT_NE(channel->_channel, nullptr);
        EXPECT_EQ(channel->_sound, nullptr);
        EXPECT_EQ(channel->_music, nullptr);
        EXPECT_EQ(channel->Playing(), 0);
        EXPECT_EQ(CountChannels(), 1);
        if (resumed) ResumeChannel(channel);
        // Dropping the handle and mixing one block lets the mix free the channel.
        channel = nullptr;
        mixtest::MixBlocks(1, 64);
        EXPECT_EQ(CountChannels(), 0) << "the mix frees it once its handle is gone";
    }
}

// The real driver needs no sound server to be made: it opens nothing.
TEST(RtAudioDriverModuleTest, MakesOneDriverUnderItsNameInBothRegistries) {
    EXPECT_EQ(InitRtAudioModule(), 0);
    // A second init returns 0 and keeps the first driver.
    EXPECT_EQ(InitRtAudioModule(), 0);
    const Ref<TStreamMixRtAudioDriver> driver = RtAudioDriverInstance;
    ASSERT_NE(driver, nullptr);
    EXPECT_NE(driver->_driver, nullptr);
    EXPECT_EQ(driver->Name(), "StreamMix RtAudio");
    // Create under another name hands back the existing instance and leaves its name unchanged.
    EXPECT_EQ(TStreamMixRtAudioDriver::Create("Another Name"), driver);
    EXPECT_EQ(driver->Name(), "StreamMix RtAudio");
    // The driver map holds it under its lower-case name.
    EXPECT_EQ(MapValueForKey(DriverMap, "streammix rtaudio"), driver);
}

}  // namespace
