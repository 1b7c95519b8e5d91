// The engine's module operations: cueing and its failures, decoding a music
// into a sample, effects, the path hook, the callback-stream notice and the
// capture request.

#include "StreamMixOperations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "../MixTestHelpers.h"
#include "../players/FlacFixtures.h"
#include "../players/OggFixtures.h"
#include "../players/TrackerModuleFixtures.h"
#include "../players/WavBytes.h"
#include "ChannelList.h"
#include "FrameworkTesting.h"
#include "IStreamMixEffect.h"
#include "Notify.h"
#include "TMusicFormats.h"
#include "TString.h"
#include "TestSupport.h"

namespace {

// The paths the path hook below was handed, in order.
std::vector<std::string> hookCalls;

}  // namespace

// Takes the place of the engine's do-nothing path hook in this program.
void StreamMix_MusicPathHook(IStreamMixMusic* music, const char* path) {
    // Appends in call order, so a case's expected list also checks that the hook ran exactly as
    // often as listed.
    hookCalls.push_back(path);
    // Every test here that reaches the hook loads a counting file of four stereo 16-bit frames,
    // and GetLength(1) counts frames, so 4 shows the hook is handed the music loaded from that
    // source.
    EXPECT_EQ(music->GetLength(1), 4) << "the loaded music";
}

namespace {

using frameworktest::CountingFile;
using frameworktest::Ledger;
using frameworktest::Stereo16;

// Each test starts from the counting base fixture and then registers the four format loaders in
// the order a load tries them: FLAC, WAV, Ogg, then the tracker loader for four extensions.
class ModuleOperationsTest : public frameworktest::CountingMixTest {
protected:
    void SetUp() override {
        CountingMixTest::SetUp();
        StreamMixLoader::Create(TMusicFlac::Loader, "flac", "flac");
        StreamMixLoader::Create(TMusicWav::Loader, "wav", "wav");
        StreamMixLoader::Create(TMusicOgg::Loader, "ogg", "ogg");
        StreamMixLoader::Create(TMusicDumb::Loader, "modules", "mod,xm,it,s3m");
    }

    // Writes under the test's temporary directory and returns the full path, so a test can reopen
    // the same file later through dir_.file(name).
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir_.file(name);
        testsupport::WriteFileBytes(path, bytes);
        return path;
    }

    testsupport::TempDir dir_;
};

// Four sources that yield no music: an empty string, a path with no file, a .wav of 64 'x' bytes
// that no loader accepts, and null; none of the three calls may leave a channel behind.
TEST_F(ModuleOperationsTest, CueMusicOfWhatDoesNotLoadGivesNullAndChangesNothing) {
    const Ref<Object> urls[] = {NewString(""), NewString(dir_.file("missing.wav")),
                                NewString(Write("text.wav", std::vector<uint8_t>(64, 'x'))), nullptr};
    for (const Ref<Object>& url : urls) {
        EXPECT_EQ(CueMusic(url, 0), nullptr);
        EXPECT_EQ(PlayMusic(url, 0), nullptr);
        EXPECT_EQ(LoadMusicSample(url), nullptr);
    }
    EXPECT_EQ(CountChannels(), 0);
}

// The bytes a freshly loaded player of `file` delivers from its start to its
// end, asked for in requests of `request` bytes (DUMB renders a song a little
// differently in different request sizes).
std::vector<uint8_t> PlayerBytes(const std::vector<uint8_t>& file, int32_t request) {
    // Opens a fresh player from a bank of the file's bytes, apart from any music the caller holds,
    // so it starts at position zero.
    const Ref<TBank> bank = frameworktest::BankOf(file);
    const Ref<TMusic> music = LoadMusic(bank);
    std::vector<uint8_t> bytes;
    if (!music) return bytes;
    music->SetStatus(1);
    std::vector<uint8_t> block(static_cast<size_t>(request));
    // Only the `got` bytes of each fill are kept, so a short final fill adds no stale tail; the
    // loop stops at the first fill returning zero or less.
    for (int32_t got; (got = music->FillBuffer(block.data(), request)) > 0;)
        bytes.insert(bytes.end(), block.begin(), block.begin() + got);
    return bytes;
}

TEST_F(ModuleOperationsTest, LoadMusicSampleHoldsWhatThePlayerDecodes) {
    struct Row {
        std::string name;
        std::vector<uint8_t> file;
    };
    const flacfixtures::Fixture flac = flacfixtures::MakeFixture(dir_, "tone", 0.5, 2, 16, "", false);
    const oggtest::OggFile ogg = oggtest::MakeOgg(dir_, "sweep", 44100, 2, 20000, 7);
    trackerfixtures::SongShape shape;
    shape.breakRow = 16;  // a quarter of a second
    // The same 4000 bytes serve both WAV rows: as stereo 16-bit they are 1000 frames, as mono
    // 8-bit 4000 frames.
    wavbytes::Bytes pcm = wavbytes::Ramp(4000);
    const std::vector<Row> rows = {
        {"ramp.wav", wavbytes::Riff({wavbytes::Fmt(1, 2, 22050, 16), wavbytes::Data(pcm)})},
        {"mono8.wav", wavbytes::Riff({wavbytes::Fmt(1, 1, 8000, 8), wavbytes::Data(pcm)})},
        {"tone.flac", flac.bytes},
        {"sweep.ogg", ogg.bytes},
        {"song.xm", trackerfixtures::MakeXm(shape)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Ref<TMusic> music = LoadMusic(NewString(Write(row.name, row.file)));
        ASSERT_NE(music, nullptr);
        const int32_t frames = music->GetLength(1);
        const int32_t format = music->GetFormat();
        const int32_t rate = music->GetSampleRate();

        const Ref<TAudioSample> sample = LoadMusicSample(NewString(dir_.file(row.name)));
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample->length, frames);
        EXPECT_EQ(sample->hertz, rate);
        EXPECT_EQ(sample->format, format);
        // The bytes the sample must hold are frames times the bytes one frame of the format takes,
        // e.g. 1000 stereo 16-bit frames at 4 bytes each give 4000.
        const size_t size = static_cast<size_t>(frames) * SampleFormatBytes(format);
        ASSERT_GT(size, 0u);
        // DUMB output depends on request size, so the reference is drawn in one request the size
        // of the whole sample.
        const std::vector<uint8_t> decoded = PlayerBytes(row.file, static_cast<int32_t>(size));
        ASSERT_GE(decoded.size(), size);
        EXPECT_EQ(std::memcmp(sample->samples, decoded.data(), size), 0);
        // Guards against both sides being all zero, which would let the comparison above pass
        // without any decoding.
        EXPECT_NE(std::count(sample->samples, sample->samples + size, 0), static_cast<long>(size)) << "not silence";
    }
}

// Under AddressSanitizer a fill past the sample fails here.
TEST_F(ModuleOperationsTest, LoadMusicSampleFillsTheSampleAndNeverPastIt) {
    std::vector<uint8_t> wide(8 * 100);  // 100 frames of 32-bit stereo
    // Consecutive bytes differ by 7, so a copy taken from the wrong offset shows up in the
    // comparison.
    for (size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<uint8_t>(i * 7 + 1);
    const std::vector<uint8_t> pcm = Stereo16(100);
    struct Row {
        const char* what;
        std::vector<uint8_t> file;
        int32_t frames;      // of the sample
        size_t filledBytes;  // bytes of the PCM copied in; the rest is zero
    };
    // Every sample is stereo 16-bit at 4 bytes a frame: the 32-bit file still gives 100 frames
    // filled from its first 400 raw bytes; a length of 40 gives 10 frames; 800 gives 200 frames
    // whose last 400 bytes stay zero; small deliveries must still fill all 400.
    const std::vector<Row> rows = {
        {"32-bit stereo", CountingFile(32, 2, wide), 100, 400},
        {"length understated", CountingFile(16, 2, pcm, 40), 10, 40},
        {"length overstated", CountingFile(16, 2, pcm, 800), 200, 400},
        {"short deliveries", CountingFile(16, 2, pcm, -1, 6), 100, 400},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Clears the counts per row, so the single destroy expected below belongs to this row's
        // music.
        frameworktest::ResetLedger();
        const Ref<TAudioSample> sample = LoadMusicSample(frameworktest::BankOf(row.file));
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample->format, SF_STEREO16LE);
        ASSERT_EQ(sample->length, row.frames);
        // Only the 32-bit row's file is 24 bytes longer than `wide`, which is how this line picks
        // its source; the 16-bit rows compare against `pcm`.
        const std::vector<uint8_t>& source = row.file.size() - 24 == wide.size() ? wide : pcm;
        const uint8_t* data = sample->samples;
        EXPECT_EQ(std::memcmp(data, source.data(), row.filledBytes), 0);
        // Every byte past the copied PCM up to frames × 4 must be zero; with the overstated length
        // that is bytes 400 to 799.
        for (size_t i = row.filledBytes; i < static_cast<size_t>(row.frames) * 4; ++i) ASSERT_EQ(data[i], 0) << i;
        EXPECT_EQ(Ledger().destroys, 1) << "the music is not kept";
    }
    // A length whose sample would pass 2^31 - 1 bytes.
    EXPECT_EQ(LoadMusicSample(frameworktest::BankOf(CountingFile(12, 2, pcm, INT_MAX))), nullptr);
}

// Passes its source through; counts what the engine does with it.
class PassEffect final : public IStreamMixEffect {
public:
    // The destructor is private, so the engine's destroy hook deletes through the PassEffect type.
    PassEffect() { destroyFunction = [](IStreamMixMusic* m) { delete static_cast<PassEffect*>(m); }; }
    int32_t Attach() override { return ++attached; }
    int32_t FillBuffer(uint8_t* buffer, int32_t bytes) override {
        // Hands its status to the source before reading and takes the source's status back after,
        // so a status change made while filling shows through the effect.
        source->status = status.load();
        const int32_t n = source->FillBuffer(buffer, bytes);
        status = source->status.load();
        return n;
    }
    int32_t Seek(int32_t, int32_t) override { return 0; }
    // Counts the release before passing it to the base, which may end in the destroy hook above.
    void Release() override {
        ++released;
        IStreamMixEffect::Release();
    }
    // Shared by every PassEffect and reset nowhere in this file, so the counts below assume this
    // test makes the only one.
    static inline int attached = 0;
    static inline int released = 0;

private:
    // Dropping the effect drops the music it wrapped, which is where the single destroy in the
    // ledger comes from.
    ~PassEffect() { source->Release(); }
};

// An empty effect, a null effect, a null channel and a channel handle with no engine channel each
// give 0 and attach nothing; only the real pair splices the effect in front of the music.
TEST_F(ModuleOperationsTest, AddChannelEffectAttachesOnlyARealEffectToARealChannel) {
    Ref<TStreamMixChannel> channel = CueMusic(frameworktest::BankOf(CountingFile(16, 2, Stereo16(10))), 0);
    const Ref<TStreamMixEffect> empty = NewObject<TStreamMixEffect>();
    const Ref<TStreamMixEffect> effect = NewObject<TStreamMixEffect>();
    effect->_effect = new PassEffect;

    EXPECT_EQ(AddChannelEffect(channel, empty), 0);
    EXPECT_EQ(AddChannelEffect(channel, nullptr), 0);
    EXPECT_EQ(AddChannelEffect(nullptr, effect), 0);
    EXPECT_EQ(AddChannelEffect(NewObject<TStreamMixChannel>(), effect), 0);
    EXPECT_EQ(PassEffect::attached, 0);

    // Kept so the check below can confirm the old engine music became the effect's source.
    IStreamMixMusic* music = channel->_channel->music;
    EXPECT_EQ(AddChannelEffect(channel, effect), 1);
    EXPECT_EQ(PassEffect::attached, 1);
    EXPECT_EQ(channel->_channel->music, effect->_effect);
    EXPECT_EQ(effect->_effect->source, music);
    EXPECT_EQ(effect->_effect->GetRefCount(), 1) << "the engine channel's, taken for it";

    // Dropping the last handle and mixing one block lets the mix free the channel, which releases
    // the effect once and through it the wrapped music.
    channel = nullptr;
    mixtest::MixBlocks(1, 64);
    EXPECT_EQ(PassEffect::released, 1);
    EXPECT_EQ(Ledger().destroys, 1);
    EXPECT_EQ(Ledger().releases, Ledger().retains);
}

// The hook fires only for a non-empty string path; null, an empty string and a bank skip it,
// though the music is loaded and dropped every time, and a non-ASCII UTF-8 path arrives byte for
// byte.
TEST_F(ModuleOperationsTest, CallMusicPathHookHandsOnlyANonEmptyPathToTheHook) {
    const Ref<TBank> song = frameworktest::BankOf(CountingFile(16, 2, Stereo16(4)));
    const struct {
        Ref<Object> path;
        std::vector<std::string> hooked;
    } cases[] = {
        {NewString("/music/\xC3\xA4.cnt"), {"/music/\xC3\xA4.cnt"}},
        {NewString(""), {}},
        {nullptr, {}},
        {song, {}},  // not a string
    };
    for (const auto& test : cases) {
        frameworktest::ResetLedger();
        hookCalls.clear();
        EXPECT_EQ(CallMusicPathHook(song, test.path), nullptr);
        EXPECT_EQ(hookCalls, test.hooked);
        EXPECT_EQ(Ledger().retains, 1) << "the music was loaded";
        EXPECT_EQ(Ledger().destroys, 1) << "and dropped";
    }
    hookCalls.clear();
    // An empty string loads no music, so the path is never handed on.
    EXPECT_EQ(CallMusicPathHook(NewString(""), NewString("x")), nullptr);
    EXPECT_TRUE(hookCalls.empty()) << "no music, no call";
}

TEST_F(ModuleOperationsTest, CreateAudioCallbackStreamSaysWhyItGivesNothing) {
    std::vector<std::string> notices;
    SetNotifyHandler([&](const std::string&, const std::string& text, bool serious) {
        notices.push_back(text + (serious ? " (serious)" : ""));
    });
    EXPECT_EQ(CreateAudioCallbackStream(), nullptr);
    // The handler captures `notices` by reference, so it is removed before the vector can go out
    // of scope.
    SetNotifyHandler(nullptr);
    // Exactly one notice, and not serious, since no " (serious)" suffix was added.
    EXPECT_EQ(notices, std::vector<std::string>{"CreateAudioCallbackStream will only work if threading is enabled"});
}

TEST_F(ModuleOperationsTest, RequestMixCaptureCollectsTheServedBlockAndNothingForANegativeCount) {
    const Ref<TStreamMixChannel> channel = PlayMusic(frameworktest::BankOf(CountingFile(16, 2, Stereo16(4000))), 1);
    ASSERT_NE(channel, nullptr);
    // The capture is compared with what MixBlocks returns while the master volume is at half; it
    // is set back to 1.0 at the end for later tests.
    EXPECT_EQ(SetMasterVolume(0.5), 0);
    // Sentinels: any write made for the refused request would change them.
    std::vector<float> guarded(8, 9.0f);
    // A negative count is refused with 0; neither the mix nor the clearing call after it may touch
    // the sentinels.
    EXPECT_EQ(RequestMixCapture(guarded.data(), -4), 0);
    mixtest::MixBlocks(1, 64);
    // A null buffer with count 0 clears whatever request is still pending.
    RequestMixCapture(nullptr, 0);
    EXPECT_EQ(guarded, std::vector<float>(8, 9.0f));

    std::vector<float> block(2 * 64);
    RequestMixCapture(nullptr, 0);
    const std::vector<float> mixed = mixtest::MixBlocks(1, 64);
    // Asked for after the mix, the capture still yields the block just served, 64 stereo frames of
    // two floats each.
    RequestMixCapture(block.data(), 64);
    EXPECT_EQ(block, mixed);
    // The playing music keeps the block from being silent, so the equality above is not two zero
    // blocks.
    EXPECT_NE(block[0], 0.0f);
    SetMasterVolume(1.0);
}

}  // namespace
