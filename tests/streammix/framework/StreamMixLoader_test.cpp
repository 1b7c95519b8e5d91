// The loader registry: the four format modules, the requester's filter text,
// and opening a music from a path, an "incbin::" name or a bank.

#include "StreamMixLoader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../players/WavBytes.h"
#include "FrameworkTesting.h"
#include "Incbin.h"
#include "StreamMixModule.h"
#include "TList.h"
#include "TMap.h"
#include "TMusicFormats.h"
#include "TString.h"
#include "TestSupport.h"

namespace {

using frameworktest::CountingFile;
using frameworktest::ScopedLoaderList;
using frameworktest::Stereo16;
using frameworktest::TCountingMusic;

// The application's four format modules, brought up before any test.
class FormatModules : public testing::Environment {
public:
    // Runs once for the whole program before the first test, so every test in this file sees the
    // four format loaders unless it swaps the registry.
    void SetUp() override {
        InitFlacModule();
        InitWavModule();
        InitOggModule();
        InitDumbModule();
    }
};
// gtest owns the environment; the variable exists only so the call runs during static
// initialisation.
[[maybe_unused]] testing::Environment* const formatModules = testing::AddGlobalTestEnvironment(new FormatModules);

// Walks LoaderList in order; an entry that is not a loader becomes null, which the caller asserts
// against.
std::vector<Ref<StreamMixLoader>> Registered() {
    std::vector<Ref<StreamMixLoader>> loaders;
    for (TListEnum e = LoaderList->ObjectEnumerator(); e.HasNext();)
        loaders.push_back(DowncastObject<StreamMixLoader>(e.NextObject()));
    return loaders;
}

// 400 bytes of stereo 16-bit PCM at 4 bytes a frame, the 100 frames checked at the end of this
// file.
std::vector<uint8_t> SmallWav() {
    return wavbytes::Riff({wavbytes::Fmt(1, 2, 44100, 16), wavbytes::Data(wavbytes::Ramp(400))});
}

// Running every initialiser again returns 0 and keeps the same LoaderList and DriverMap objects,
// so nothing is registered twice.
TEST(FormatModulesTest, RegisterTheirLoadersOnceInTheOrderTheyRan) {
    const Ref<TList> list = LoaderList;
    const Ref<TMap> drivers = DriverMap;
    // Every initialiser again, and the engine's: nothing new.
    EXPECT_EQ(InitStreamMixModule(), 0);
    EXPECT_EQ(InitFlacModule() + InitWavModule() + InitOggModule() + InitDumbModule(), 0);
    EXPECT_EQ(LoaderList, list);
    EXPECT_EQ(DriverMap, drivers);

    struct Row {
        StreamMixLoaderFunction func;
        const char* name;
        const char* ext;
    };
    const Row rows[] = {
        {TMusicFlac::Loader, "Free lossless audio codec \".flac\"", "flac"},
        {TMusicWav::Loader, "Waveform audio \".wav\"", "wav"},
        {TMusicOgg::Loader, "OggVorbis \".ogg\"", "ogg"},
        {TMusicDumb::Loader, "Tracker modules \".mod,.xm,.it,.s3m\"", "mod,xm,it,s3m"},
    };
    // Exactly four entries, in the order the environment ran the initialisers.
    const std::vector<Ref<StreamMixLoader>> loaders = Registered();
    ASSERT_EQ(loaders.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].name);
        ASSERT_NE(loaders[i], nullptr);
        EXPECT_EQ(loaders[i]->Func, rows[i].func);
        EXPECT_EQ(loaders[i]->Name, rows[i].name);
        EXPECT_EQ(loaders[i]->Ext, rows[i].ext);
    }
}

// The text joins, with ";", an optional "All supported:" entry listing every extension, each
// loader's "Name:ext", and an optional "All Files:*"; an empty registry still gives "All
// supported:" with nothing after the colon.
TEST(GetExtensionsTest, BuildsTheFilterTextForNoneOneAndFourLoaders) {
    const char* const four =
        "Free lossless audio codec \".flac\":flac;Waveform audio \".wav\":wav;OggVorbis \".ogg\":ogg;"
        "Tracker modules \".mod,.xm,.it,.s3m\":mod,xm,it,s3m";
    struct Row {
        int32_t all;
        int32_t allFiles;
        std::string none;
        std::string one;
        std::string four;
    };
    const std::vector<Row> rows = {
        {1, 1, "All supported:;All Files:*", "All supported:abc,def;My \"Format\":abc,def;All Files:*",
         std::string("All supported:flac,wav,ogg,mod,xm,it,s3m;") + four + ";All Files:*"},
        {0, 0, "", "My \"Format\":abc,def", four},
        {1, 0, "All supported:", "All supported:abc,def;My \"Format\":abc,def",
         std::string("All supported:flac,wav,ogg,mod,xm,it,s3m;") + four},
        {0, 1, "All Files:*", "My \"Format\":abc,def;All Files:*", std::string(four) + ";All Files:*"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "all " << row.all << ", all files " << row.allFiles);
        EXPECT_EQ(StreamMixLoader::GetExtensions(row.all, row.allFiles), row.four);
        {
            // Swaps in an empty registry for this block only; the next row's first check shows the
            // four loaders are back.
            ScopedLoaderList empty;
            EXPECT_EQ(StreamMixLoader::GetExtensions(row.all, row.allFiles), row.none);
            // Upper-case extensions are lower-cased; the description keeps its case.
            EXPECT_EQ(StreamMixLoader::Create(TCountingMusic::Loader, "My \"Format\"", "ABC,Def"), nullptr);
            EXPECT_EQ(StreamMixLoader::GetExtensions(row.all, row.allFiles), row.one);
        }
    }
}

// A loader that records what it is offered and hands the stream on to the
// counting loader.
struct Offer {
    std::string name;
    int32_t position;  // the stream's position when offered
};
std::vector<Offer> offers;

Ref<TMusic> RecordingLoader(IStreamMixStream* stream, const std::string& name) {
    // Records the position the stream arrived at, which shows whether each loader gets it rewound.
    offers.push_back({name, stream->Pos()});
    stream->SeekFrom(0, 2);  // a loader may read anywhere before rejecting
    // Never accepts, so the next loader is always tried.
    return nullptr;
}

class LoadTest : public testing::Test {
protected:
    // The registry each test sees: a recorder, an entry with no function that is skipped, the
    // counting loader, and a second recorder reached only when the counting loader refuses.
    void SetUp() override {
        offers.clear();
        StreamMixLoader::Create(RecordingLoader, "recording", "rec");
        StreamMixLoader::Create(nullptr, "no function", "nil");  // passed over
        StreamMixLoader::Create(TCountingMusic::Loader, "counting", "cnt");
        StreamMixLoader::Create(RecordingLoader, "recording after", "rec");
    }

    // Replaces the application registry for the test's lifetime.
    ScopedLoaderList registry_;
    testsupport::TempDir dir_;
};

// Null, an empty string, a list, a missing file and a directory all fail before any stream is
// offered.
TEST_F(LoadTest, WhatNamesNoSourceGivesNullAndReachesNoLoader) {
    const Ref<Object> urls[] = {nullptr, NewString(""), CreateList(), NewString(dir_.file("missing.cnt")),
                                NewString(dir_.path())};
    for (const Ref<Object>& url : urls) EXPECT_EQ(StreamMixLoader::Load(url), nullptr);
    EXPECT_TRUE(offers.empty());
}

TEST_F(LoadTest, EachLoaderGetsTheStreamRewoundUntilOneAccepts) {
    const std::string path = dir_.file("song.cnt");
    testsupport::WriteFileBytes(path, CountingFile(16, 2, Stereo16(10)));
    const Ref<TMusic> music = StreamMixLoader::Load(NewString(path));
    ASSERT_NE(DowncastObject<TCountingMusic>(music), nullptr);
    // A music loaded from a path has no bank.
    EXPECT_EQ(music->Bank, nullptr);
    EXPECT_EQ(music->GetLength(1), 10);
    ASSERT_EQ(offers.size(), 1u) << "the first loader to accept wins";
    EXPECT_EQ(offers[0].name, path);
    EXPECT_EQ(offers[0].position, 0);
}

// The first recorder leaves the stream at its end and the counting loader refuses; the second
// recorder still finds it at 0, and no descriptor stays open afterwards.
TEST_F(LoadTest, AStreamNoLoaderAcceptsIsClosed) {
    const std::string path = dir_.file("notes.txt");
    testsupport::WriteFileBytes(path, std::vector<uint8_t>(100, 'x'));
    const int before = frameworktest::OpenDescriptors();
    EXPECT_EQ(StreamMixLoader::Load(NewString(path)), nullptr);
    EXPECT_EQ(frameworktest::OpenDescriptors(), before);
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_EQ(offers[1].position, 0) << "rewound for each loader";
}

TEST_F(LoadTest, AUtf8PathReachesTheFileByItsBytes) {
    const std::string path = dir_.file("Kl\xC3\xA4nge \xE9\x9F\xB3.cnt");
    testsupport::WriteFileBytes(path, CountingFile(16, 2, Stereo16(3)));
    EXPECT_NE(StreamMixLoader::Load(NewString(path)), nullptr);
}

TEST_F(LoadTest, IncbinNamesTheDataBetweenTheFirstAndTheSecondSeparator) {
    // Static, so the bytes stay alive for the rest of the program.
    static const std::vector<uint8_t> song = CountingFile(16, 2, Stereo16(7));
    ASSERT_EQ(AddIncbin("song", song.data(), static_cast<int32_t>(song.size())), 1);
    // Both names resolve to "song": the name runs from the first "::" to the next, with any prefix
    // or tail ignored.
    for (const char* name : {"incbin::song", "sounds/incbin::song::ignored::too"}) {
        SCOPED_TRACE(name);
        offers.clear();
        const Ref<TMusic> music = StreamMixLoader::Load(NewString(name));
        ASSERT_NE(music, nullptr);
        EXPECT_EQ(music->GetLength(1), 7);
        ASSERT_EQ(offers.size(), 1u);
        EXPECT_EQ(offers[0].name, name) << "the loaders are given the whole text";
    }
    offers.clear();
    EXPECT_EQ(StreamMixLoader::Load(NewString("incbin::nosuch")), nullptr);
    // The counting loader refuses the empty stream, so both recorders see it.
    EXPECT_EQ(offers.size(), 2u) << "an empty stream is still offered";
}

TEST_F(LoadTest, ABankLoadsAndBecomesTheMusicsBank) {
    const Ref<TBank> bank = frameworktest::BankOf(CountingFile(16, 2, Stereo16(5)));
    const Ref<TMusic> music = StreamMixLoader::Load(bank);
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->Bank, bank);
    EXPECT_EQ(music->GetLength(1), 5);
    ASSERT_EQ(offers.size(), 1u);
    // A bank is offered to the loaders under the name "Bank".
    EXPECT_EQ(offers[0].name, "Bank");
}

// With the application's registry: FLAC reads the stream and rejects it, the
// WAV loader gets it rewound and accepts.
TEST(LoadWithFormatsTest, AWavNamedFlacLoadsAsWav) {
    testsupport::TempDir dir;
    const std::string path = dir.file("really-a-wave.flac");
    testsupport::WriteFileBytes(path, SmallWav());
    const Ref<TMusic> music = StreamMixLoader::Load(NewString(path));
    ASSERT_NE(DowncastObject<TMusicWav>(music), nullptr);
    EXPECT_EQ(music->GetLength(1), 100);
    EXPECT_NE(music->Stream, nullptr);
}

}  // namespace
