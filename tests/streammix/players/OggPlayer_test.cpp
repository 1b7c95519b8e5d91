#include "OggPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "IStreamMixStream.h"
#include "OggFixtures.h"
#include "ReproFixtures.h"
#include "TestSupport.h"

namespace {

using oggtest::Drain;
using oggtest::Load;
using oggtest::OggFile;
using testsupport::LogCapture;

constexpr int kStereoFrames = 441000;  // 10 s at 44.1 kHz
constexpr int kMonoFrames = 30001;     // odd, at 22,050 Hz
constexpr int kTinyFrames = 5;
constexpr int kLink0Frames = 20000;    // stereo 44.1 kHz
constexpr int kLink1Frames = 9000;     // mono 22,050 Hz
constexpr int kLink2Frames = 5000;     // stereo 44.1 kHz
constexpr int kDamagedFrames = 100000;
constexpr size_t kNoLimit = SIZE_MAX;

// Releases a player through its destroy function.
struct ReleaseMusic {
    void operator()(OggPlayer* player) const { player->Release(); }
};
using PlayerPtr = std::unique_ptr<OggPlayer, ReleaseMusic>;

PlayerPtr Retained(OggPlayer* player) {
    if (player != nullptr) player->Retain();
    return PlayerPtr(player);
}

std::vector<std::string> WithoutMemorySeeks(std::vector<std::string> lines) {
    lines.erase(std::remove(lines.begin(), lines.end(), "StreamMix: CMEM SEEK"), lines.end());
    return lines;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
    from = std::min(from, bytes.size());
    count = std::min(count, bytes.size() - from);
    return std::vector<uint8_t>(bytes.begin() + from, bytes.begin() + from + count);
}

// `pattern` repeated to `size` bytes.
std::vector<uint8_t> Repeated(const std::vector<uint8_t>& pattern, size_t size) {
    std::vector<uint8_t> out;
    while (out.size() < size) out.insert(out.end(), pattern.begin(), pattern.end());
    out.resize(size);
    return out;
}

class OggPlayerTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new testsupport::TempDir();
        stereo_ = new OggFile(oggtest::MakeOgg(*dir_, "stereo", 44100, 2, kStereoFrames, 11));
        mono_ = new OggFile(oggtest::MakeOgg(*dir_, "mono", 22050, 1, kMonoFrames, 12));
        tiny_ = new OggFile(oggtest::MakeOgg(*dir_, "tiny", 44100, 2, kTinyFrames, 13));
        link0_ = new OggFile(oggtest::MakeOgg(*dir_, "link0", 44100, 2, kLink0Frames, 21));
        const OggFile link1 = oggtest::MakeOgg(*dir_, "link1", 22050, 1, kLink1Frames, 22);
        std::vector<uint8_t> chained = link0_->bytes;
        chained.insert(chained.end(), link1.bytes.begin(), link1.bytes.end());
        chained_ = new OggFile(oggtest::OggFromBytes(*dir_, "chained", chained));
        const OggFile link2 = oggtest::MakeOgg(*dir_, "link2", 44100, 2, kLink2Frames, 23);
        chained.insert(chained.end(), link2.bytes.begin(), link2.bytes.end());
        chained3_ = new OggFile(oggtest::OggFromBytes(*dir_, "chained3", chained));

        // One byte flipped in the middle: the page holding it fails its
        // checksum and is lost, which leaves a hole in the packets.
        const OggFile intact = oggtest::MakeOgg(*dir_, "intact", 44100, 2, kDamagedFrames, 31);
        std::vector<uint8_t> damaged = intact.bytes;
        damaged[damaged.size() / 2] ^= 0xFF;
        damaged_ = new OggFile(oggtest::OggFromBytes(*dir_, "damaged", damaged));
        ASSERT_EQ(intact.reference.size(), size_t{kDamagedFrames} * 4);
        ASSERT_LT(damaged_->reference.size(), intact.reference.size()) << "the damage left no hole";
    }

    static void TearDownTestSuite() {
        for (OggFile* file : {stereo_, mono_, tiny_, link0_, chained_, chained3_, damaged_}) delete file;
        delete dir_;
    }

    static testsupport::TempDir* dir_;
    static OggFile* stereo_;
    static OggFile* mono_;
    static OggFile* tiny_;
    static OggFile* link0_;
    static OggFile* chained_;   // link 0, then link 1
    static OggFile* chained3_;  // link 0, link 1, then link 2
    static OggFile* damaged_;
};

testsupport::TempDir* OggPlayerTest::dir_ = nullptr;
OggFile* OggPlayerTest::stereo_ = nullptr;
OggFile* OggPlayerTest::mono_ = nullptr;
OggFile* OggPlayerTest::tiny_ = nullptr;
OggFile* OggPlayerTest::link0_ = nullptr;
OggFile* OggPlayerTest::chained_ = nullptr;
OggFile* OggPlayerTest::chained3_ = nullptr;
OggFile* OggPlayerTest::damaged_ = nullptr;

TEST_F(OggPlayerTest, DecodesExactlyLikeOggdecAndEndsAtTheLastFrame) {
    struct Case {
        const char* name;
        const OggFile* file;
        bool fromMemory;
        std::vector<int32_t> requests;
        int32_t channels;
        int32_t rate;
        int32_t frames;  // the file's length in frames
    };
    const Case cases[] = {
        {"stereo file", stereo_, false, {4096}, 2, 44100, kStereoFrames},
        {"stereo memory", stereo_, true, {1024}, 2, 44100, kStereoFrames},
        {"mono file", mono_, false, {4096}, 1, 22050, kMonoFrames},
        {"mono memory", mono_, true, {3000}, 1, 22050, kMonoFrames},
        {"tiny file", tiny_, false, {4096}, 2, 44100, kTinyFrames},
        // The hole does not end the track: everything after it plays.
        {"damaged file", damaged_, false, {4096}, 2, 44100, kDamagedFrames},
        {"damaged memory", damaged_, true, {1000}, 2, 44100, kDamagedFrames},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerPtr player = Retained(Load(*c.file, c.fromMemory));
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->channels, c.channels);
        EXPECT_EQ(player->sampleRate, c.rate);
        EXPECT_EQ(player->bits, 16);
        EXPECT_EQ(player->length, c.frames * 2 * c.channels);
        EXPECT_EQ(player->seekable, 1);
        EXPECT_EQ(player->status, 1);

        const std::vector<uint8_t> out = Drain(*player, c.requests, kNoLimit);
        EXPECT_TRUE(out == c.file->reference) << out.size() << " bytes against oggdec's " << c.file->reference.size();
        EXPECT_EQ(player->status, 0);
        EXPECT_EQ(player->position, 0);
        uint8_t block[64] = {};
        EXPECT_EQ(player->FillBuffer(block, sizeof block), 0);
    }
}

TEST_F(OggPlayerTest, TheCallThatMeetsTheEndReturnsWhatItDelivered) {
    PlayerPtr player = Retained(Load(*mono_, true));
    ASSERT_NE(player, nullptr);
    const int32_t total = static_cast<int32_t>(mono_->reference.size());
    const int32_t before = 1000;
    ASSERT_EQ(player->Seek(total - before, 0), 0);
    // Past the crosslapped seam of the seek, up to 100 bytes short of the end.
    std::vector<uint8_t> block(before - 100);
    ASSERT_EQ(player->FillBuffer(block.data(), static_cast<int32_t>(block.size())), before - 100);
    EXPECT_EQ(player->position, total - 100);
    block.assign(4096, 0);
    EXPECT_EQ(player->FillBuffer(block.data(), 4096), 100);
    EXPECT_EQ(Slice(block, 0, 100), Slice(mono_->reference, total - 100, 100));
    EXPECT_EQ(player->status, 0);
    EXPECT_EQ(player->position, 0);
    EXPECT_EQ(player->FillBuffer(block.data(), 4096), 0);
}

TEST_F(OggPlayerTest, LoaderLogsTheFormatAndTheDestructorSaysGoodbye) {
    struct Case {
        const OggFile* file;
        std::vector<std::string> accepted;
    };
    const Case cases[] = {
        {stereo_,
         {"StreamMix: OGG Loader...", "StreamMix: OGG accepted! samples=1764000", "StreamMix: channels=2",
          "StreamMix: freq=44100"}},
        {mono_,
         {"StreamMix: OGG Loader...", "StreamMix: OGG accepted! samples=60002", "StreamMix: channels=1",
          "StreamMix: freq=22050"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file->path);
        LogCapture log;
        OggPlayer* player = Load(*c.file, false);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->GetRefCount(), 0);
        player->Retain();
        player->Release();  // the last reference: destroys it
        std::vector<std::string> expected = c.accepted;
        expected.push_back("StreamMix: ~OggPlayer");
        EXPECT_EQ(log.Lines(), expected);
    }
    FreeOggPlayer(nullptr);
}

TEST_F(OggPlayerTest, LoopSeamIsSampleExact) {
    struct Case {
        const char* name;
        const OggFile* file;
        const OggFile* pass;  // what one pass delivers
        std::vector<int32_t> requests;
        size_t passes;
    };
    const Case cases[] = {
        {"mono", mono_, mono_, {4096, 1234}, 3},
        // Several passes inside one request.
        {"tiny", tiny_, tiny_, {4096}, 500},
        // The later link is passed over, then the first plays again.
        {"chained", chained_, link0_, {4096}, 3},
        {"damaged", damaged_, damaged_, {8192}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerPtr player = Retained(Load(*c.file, true));
        ASSERT_NE(player, nullptr);
        player->loopMode = 1;
        const size_t want = c.pass->reference.size() * c.passes + c.pass->reference.size() / 2;
        const std::vector<uint8_t> out = Drain(*player, c.requests, want);
        ASSERT_GE(out.size(), want);
        EXPECT_TRUE(out == Repeated(c.pass->reference, out.size()));
        EXPECT_EQ(player->status, 1);
        EXPECT_EQ(size_t(player->position), out.size() % c.pass->reference.size());
    }
}

// The crash probe reaches every link of a valid chained file without fault,
// so the file loads; it plays its first link exactly and the rest in silence.
TEST_F(OggPlayerTest, ChainedFilePlaysItsFirstLinkAndPassesOverTheRest) {
    struct Case {
        const char* name;
        const OggFile* file;
        bool fromMemory;
        int32_t frames;  // every link, counted in the first link's frames
    };
    const Case cases[] = {
        {"two links, file", chained_, false, kLink0Frames + kLink1Frames},
        {"three links, memory", chained3_, true, kLink0Frames + kLink1Frames + kLink2Frames},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerPtr player = Retained(Load(*c.file, c.fromMemory));
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->channels, 2);
        EXPECT_EQ(player->sampleRate, 44100);
        EXPECT_EQ(player->length, c.frames * 4);

        std::vector<uint8_t> out;
        std::vector<uint8_t> block;
        int silentCalls = 0;
        for (int call = 0; call < 10000 && player->status != 0; ++call) {
            block.assign(4096, 0);
            const int32_t got = player->FillBuffer(block.data(), 4096);
            if (got == 0 && player->status != 0) {
                ++silentCalls;
                EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0; }))
                    << "a later link leaked into the buffer";
            }
            out.insert(out.end(), block.begin(), block.begin() + got);
        }
        EXPECT_TRUE(out == link0_->reference) << out.size() << " bytes against " << link0_->reference.size();
        EXPECT_TRUE(Slice(c.file->reference, 0, link0_->reference.size()) == link0_->reference)
            << "oggdec decodes the chain's first link as the link alone";
        EXPECT_GT(silentCalls, 0);
        EXPECT_EQ(player->status, 0);
    }
}

TEST_F(OggPlayerTest, SeeksLandOnTheFrame) {
    struct Case {
        int32_t position;
        int32_t unit;
        int32_t frame;
        bool afterTheEnd;  // seek a track that has ended
    };
    const Case cases[] = {
        {4000, 0, 1000, false},    {4003, 0, 1000, false}, {123457, 1, 123457, false},
        {999, 2, 0, false},        {50000, 5, 0, false},   {0, 1, 0, true},
        {kStereoFrames - 1, 1, kStereoFrames - 1, true},
    };
    // Crosslapping blends the first frames after a seek with the audio
    // before it; from here on the output is the plain decode.
    const size_t lapBytes = 2048 * 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << " in unit " << c.unit);
        PlayerPtr player = Retained(Load(*stereo_, false));
        ASSERT_NE(player, nullptr);
        Drain(*player, {4096}, c.afterTheEnd ? kNoLimit : 40000);
        ASSERT_EQ(player->status, c.afterTheEnd ? 0 : 1);

        LogCapture log;
        EXPECT_EQ(player->Seek(c.position, c.unit), 0);
        EXPECT_EQ(log.Lines(), std::vector<std::string>{"StreamMix: Ogg seek to:" + std::to_string(c.frame)});
        EXPECT_EQ(player->status, 1);
        EXPECT_EQ(player->position, c.frame * 4);

        const size_t at = size_t(c.frame) * 4;
        const std::vector<uint8_t> rest = Drain(*player, {4096}, kNoLimit);
        EXPECT_EQ(rest.size(), stereo_->reference.size() - at);
        EXPECT_TRUE(Slice(rest, lapBytes, SIZE_MAX) == Slice(stereo_->reference, at + lapBytes, SIZE_MAX));
    }
}

TEST_F(OggPlayerTest, RefusedSeekLeavesPositionWhereDecodingGoesOn) {
    PlayerPtr player = Retained(Load(*stereo_, true));
    ASSERT_NE(player, nullptr);
    Drain(*player, {4096}, 40960);
    EXPECT_LT(player->Seek(-5, 1), 0);
    EXPECT_EQ(player->status, 1);
    EXPECT_EQ(player->position, 40960);
    std::vector<uint8_t> block(4096);
    ASSERT_EQ(player->FillBuffer(block.data(), 4096), 4096);
    EXPECT_TRUE(block == Slice(stereo_->reference, 40960, 4096)) << "the refused seek moved the decoder";
}

// A seek to the end or beyond it ends the track at the next fill, looping or
// not, without vorbisfile; a looping track then starts again at frame 0.
TEST_F(OggPlayerTest, SeekToTheEndOrBeyondEndsTheTrack) {
    struct Case {
        int32_t frame, result;
    } cases[] = {{kStereoFrames, 0}, {kStereoFrames + 1000, OV_EINVAL}, {INT32_MAX, OV_EINVAL}};
    for (const Case& c : cases) {
        for (const int32_t loop : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "frame " << c.frame << (loop ? ", looping" : ""));
            PlayerPtr player = Retained(Load(*stereo_, true));
            ASSERT_NE(player, nullptr);
            Drain(*player, {4096}, 40960);
            EXPECT_EQ(player->Seek(c.frame, 1), c.result);
            EXPECT_EQ(player->status, 1);
            player->loopMode = loop;
            std::vector<uint8_t> block(4096);
            if (loop == 0) {
                EXPECT_EQ(player->FillBuffer(block.data(), 4096), 0);
                EXPECT_EQ(player->status, 0);
                EXPECT_EQ(player->position, 0);
            } else {
                ASSERT_EQ(player->FillBuffer(block.data(), 4096), 4096);
                EXPECT_TRUE(block == Slice(stereo_->reference, 0, 4096)) << "the loop did not start at frame 0";
                EXPECT_EQ(player->position, 4096);
            }
        }
    }
}

// vorbisfile 1.3.7 copies with a negative size when a crosslapped seek is
// made after it decoded to the end of a valid file (a lapped seek into the
// last block, read to the end, then another), or right after a lapped seek
// into the last block: every such sequence plays the frames it names and
// nothing else.
TEST_F(OggPlayerTest, SeeksAfterPlayingToTheEndLandOnTheirFrame) {
    const OggFile valid = oggtest::OggFromBytes(*dir_, "valid01", reprofixtures::Bytes("ogg-valid-0.1s.ogg"));
    const int32_t frames = static_cast<int32_t>(valid.reference.size() / 4);
    ASSERT_EQ(frames, 4410);
    const std::vector<std::vector<int32_t>> sequences = {
        {0, 4000, 4409, 4410}, {0, 4000, 4409, 4409}, {4409, 4409}, {4409, 0}, {4410, 4409}, {4410, 4410}};
    for (const std::vector<int32_t>& seeks : sequences) {
        for (const bool fromMemory : {true, false}) {
            SCOPED_TRACE(testing::Message() << "seeks " << testing::PrintToString(seeks)
                                            << (fromMemory ? " in memory" : " from file"));
            PlayerPtr player = Retained(Load(valid, fromMemory));
            ASSERT_NE(player, nullptr);
            Drain(*player, {1000}, kNoLimit);
            for (const int32_t frame : seeks) {
                player->status = 1;
                EXPECT_EQ(player->Seek(frame, 1), 0);
                player->status = 1;
                const std::vector<uint8_t> rest = Drain(*player, {1000, 333}, kNoLimit);
                EXPECT_EQ(rest.size(), size_t(frames - frame) * 4);
                EXPECT_EQ(player->status, 0);
            }
        }
    }
    // Seeks in a row with nothing played between them, then the rest played.
    const std::vector<std::vector<int32_t>> inARow = {{4380, 0}, {4409, 4000}, {4360, 4360}, {4000, 4409, 100}};
    for (const std::vector<int32_t>& seeks : inARow) {
        SCOPED_TRACE(testing::Message() << "seeks in a row " << testing::PrintToString(seeks));
        PlayerPtr player = Retained(Load(valid, true));
        ASSERT_NE(player, nullptr);
        for (const int32_t frame : seeks) EXPECT_EQ(player->Seek(frame, 1), 0);
        player->status = 1;
        const std::vector<uint8_t> rest = Drain(*player, {1000, 333}, kNoLimit);
        EXPECT_EQ(rest.size(), size_t(frames - seeks.back()) * 4);
    }
}

// A byte of a setup header changed, the page checksum kept right: vorbisfile
// opens the file, and libvorbis divides by zero when it decodes with that
// header. A single link dies at the first decode. In the chained file the
// reads from the open pass the damaged link with errors and play on to the
// end, and a seek made then (to frame 2863) dies. In-process that kills the
// program (shown in a forked run); through the loader each file is refused
// and the stream stays usable (below).
struct DamagedSetup {
    const char* name;
    int64_t seekAfterTheEnd;  // the frame sought once the reads met the end; -1 for none
};
const DamagedSetup kDamagedSetups[] = {
    {"ogg-damaged-setup-1.ogg", -1},
    {"ogg-damaged-setup-2.ogg", -1},
    {"ogg-chained-damaged-second-link.ogg", 2863},
};

TEST(OggProbeDeathTest, DamagedSetupHeadersKillADecodeInProcess) {
    for (const DamagedSetup& damaged : kDamagedSetups) {
        SCOPED_TRACE(damaged.name);
        const std::vector<uint8_t> bytes = reprofixtures::Bytes(damaged.name);
        EXPECT_EXIT(
            {
                OggVorbis_File file;
                if (ov_open_callbacks(StreamMix_OpenMemoryStream(bytes.data(), int32_t(bytes.size())), &file, nullptr,
                                      0, OggPlayer().callbacks) != 0)
                    _exit(3);
                char pcm[4096];
                int link = 0;
                for (int i = 0; i < 100 && ov_read(&file, pcm, sizeof pcm, 0, 2, 1, &link) != 0; ++i) {
                }
                if (damaged.seekAfterTheEnd >= 0) {
                    ov_pcm_seek(&file, damaged.seekAfterTheEnd);
                    for (int i = 0; i < 100 && ov_read(&file, pcm, sizeof pcm, 0, 2, 1, &link) != 0; ++i) {
                    }
                }
                _exit(0);
            },
            // SIGFPE; a sanitizer's handler reports it and exits instead.
            [](int status) { return !(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3)); },
            "");
    }
}

TEST_F(OggPlayerTest, RejectsWhatIsNotOggVorbisAndLeavesTheStreamUsable) {
    std::vector<uint8_t> noise(5000);
    uint32_t seed = 12345;
    for (uint8_t& b : noise) b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    std::vector<uint8_t> oggsThenJunk(4000, 0x5A);
    std::memcpy(oggsThenJunk.data(), "OggS", 4);
    const std::vector<uint8_t> wav =
        testsupport::ReadFileBytes(oggtest::MakeWav(*dir_, "reject", 44100, 2, 1000));
    // The identification header alone: the comment and setup headers are cut.
    const std::vector<uint8_t> cutHeaders = Slice(stereo_->bytes, 0, 60);

    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        bool fromMemory;
    };
    std::vector<Case> cases = {
        {"empty", {}, true},          {"noise", noise, true},          {"OggS then junk", oggsThenJunk, true},
        {"wav", wav, true},           {"wav file", wav, false},       {"cut headers", cutHeaders, true},
    };
    // vorbisfile opens these; the probe's decoding dies, so they are refused.
    for (const DamagedSetup& damaged : kDamagedSetups) {
        for (const bool fromMemory : {true, false}) {
            cases.push_back({std::string(damaged.name) + (fromMemory ? " in memory" : " from file"),
                             reprofixtures::Bytes(damaged.name), fromMemory});
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_->file("reject.bin");
        testsupport::WriteFileBytes(path, c.bytes);
        IStreamMixStream* stream = c.fromMemory
                                       ? StreamMix_OpenMemoryStream(c.bytes.data(), int32_t(c.bytes.size()))
                                       : StreamMix_OpenFileStream(path.c_str());
        ASSERT_NE(stream, nullptr);
        LogCapture log;
        EXPECT_EQ(StreamMix_OggLoader(stream), nullptr);
        EXPECT_EQ(WithoutMemorySeeks(log.Lines()),
                  (std::vector<std::string>{"StreamMix: OGG Loader...", "StreamMix: OGG decoder rejected",
                                            "StreamMix: ~OggPlayer"}));
        // Still open for the next loader.
        EXPECT_EQ(stream->Seek(0), 0);
        std::vector<uint8_t> back(c.bytes.size() + 16);
        EXPECT_EQ(stream->Read(back.data(), int32_t(back.size())), int32_t(c.bytes.size()));
        back.resize(c.bytes.size());
        EXPECT_TRUE(back == c.bytes);
        StreamMix_CloseStream(stream);
    }
}

TEST_F(OggPlayerTest, OddRequestSizesDeliverWholeFrames) {
    const std::vector<int32_t> requests = {1, 3, 5, 7, 1023, 4097, 6, 2, 8191};
    for (const OggFile* file : {mono_, damaged_}) {
        SCOPED_TRACE(file->path);
        PlayerPtr player = Retained(Load(*file, true));
        ASSERT_NE(player, nullptr);
        const int32_t frameBytes = player->BytesPerFrame();
        std::vector<uint8_t> out;
        std::vector<uint8_t> block;
        for (size_t call = 0; call < 100000 && player->status != 0; ++call) {
            const int32_t request = requests[call % requests.size()];
            block.assign(size_t(request), 0);
            const int32_t got = player->FillBuffer(block.data(), request);
            ASSERT_EQ(got % frameBytes, 0) << "request " << request;
            ASSERT_LE(got, request - request % frameBytes);
            if (request < frameBytes) {
                ASSERT_EQ(got, 0);
                ASSERT_EQ(player->status, 1) << "a request below one frame ended the track";
            }
            out.insert(out.end(), block.begin(), block.begin() + got);
        }
        EXPECT_TRUE(out == file->reference) << out.size() << " bytes against " << file->reference.size();
    }
}

TEST_F(OggPlayerTest, EmptyRequestsAndAStoppedTrackReadNothing) {
    PlayerPtr player = Retained(Load(*tiny_, true));
    ASSERT_NE(player, nullptr);
    uint8_t block[64] = {};
    EXPECT_EQ(player->FillBuffer(block, 0), 0);
    EXPECT_EQ(player->FillBuffer(block, -4), 0);
    player->status = 0;
    EXPECT_EQ(player->FillBuffer(block, sizeof block), 0);
    EXPECT_EQ(player->position, 0);
    player->status = 1;
    EXPECT_TRUE(Drain(*player, {64}, kNoLimit) == tiny_->reference) << "an empty call consumed data";
}

TEST_F(OggPlayerTest, ATrackWithNoFramesEndsLoopingOrNot) {
    // A 44-byte WAV file of 16-bit stereo at 44.1 kHz with no frames.
    const std::vector<uint8_t> wav = {
        'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E',    // RIFF chunk of 36 bytes
        'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0,            // PCM, 2 channels
        0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0,        // 44,100 Hz, 176,400 B/s, 4-byte frames, 16 bits
        'd', 'a', 't', 'a', 0, 0, 0, 0};                        // no frames
    const std::string path = dir_->file("silent.wav");
    testsupport::WriteFileBytes(path, wav);
    const OggFile empty = oggtest::EncodeOgg(*dir_, "silent", path, 41);
    ASSERT_TRUE(empty.reference.empty());
    for (const int32_t loop : {0, 1}) {
        SCOPED_TRACE(loop);
        PlayerPtr player = Retained(Load(empty, true));
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->length, 0);
        player->loopMode = loop;
        uint8_t block[256];
        EXPECT_EQ(player->FillBuffer(block, sizeof block), 0);
        EXPECT_EQ(player->status, 0) << "a track with nothing to play went on";
    }
}

// A stream over a valid file that can be made to fail once the file has
// been opened: reads then deliver nothing without ever reporting the end,
// or deliver junk up to the end.
class FailingStream final : public IStreamMixStream {
public:
    enum Mode { kHealthy, kReadsNothing, kReadsJunk };

    explicit FailingStream(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    void Close() override {}
    int32_t Eof() override { return eof_; }
    int32_t Size() override { return int32_t(bytes_.size()); }
    int32_t Pos() override { return eof_ ? -1 : pos_; }
    int32_t Seek(int32_t offset) override { return SeekFrom(offset, 0); }
    int32_t SeekFrom(int32_t offset, int32_t origin) override {
        const int64_t base = origin == 0 ? 0 : origin == 1 ? pos_ : Size();
        pos_ = int32_t(std::clamp<int64_t>(base + offset, 0, Size()));
        eof_ = 0;
        return pos_;
    }
    void Flush() override {}
    int32_t Read(void* buffer, int32_t count) override {
        ++reads;
        if (mode == kReadsNothing || count <= 0) return 0;
        const int32_t n = std::min(count, Size() - pos_);
        if (mode == kReadsJunk) std::memset(buffer, 0xA5, size_t(n));
        else std::memcpy(buffer, bytes_.data() + pos_, size_t(n));
        pos_ += n;
        if (pos_ == Size()) eof_ = 1;
        return n;
    }

    Mode mode = kHealthy;
    int64_t reads = 0;

protected:
    int32_t ReadRaw(void* buffer, int32_t count) override { return Read(buffer, count); }

private:
    const std::vector<uint8_t>& bytes_;
    int32_t pos_ = 0;
    int32_t eof_ = 0;
};

TEST_F(OggPlayerTest, PersistentErrorsEndTheFillAndTheTrack) {
    for (const auto mode : {FailingStream::kReadsNothing, FailingStream::kReadsJunk}) {
        for (const int32_t loop : {1, 0}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " loop " << loop);
            auto* stream = new FailingStream(mono_->bytes);
            PlayerPtr player = Retained(StreamMix_OggLoader(stream));
            ASSERT_NE(player, nullptr);
            player->loopMode = loop;
            const std::vector<uint8_t> start = Drain(*player, {4096}, 8192);
            EXPECT_TRUE(start == Slice(mono_->reference, 0, start.size()));

            stream->mode = mode;
            std::vector<uint8_t> block(4096);
            // What vorbisfile had read ahead still plays; then the track ends.
            for (int call = 0; call < 100 && player->status != 0; ++call) {
                stream->reads = 0;
                const int32_t got = player->FillBuffer(block.data(), 4096);
                EXPECT_GE(got, 0);
                EXPECT_LE(got, 4096);
                EXPECT_LT(stream->reads, 1000) << "a fill kept reading";
            }
            EXPECT_EQ(player->status, 0) << "a track that can deliver nothing more did not end";
        }
    }
}

TEST(OggCallbacks, SeekSucceedsOnlyWhereTheStreamArrives) {
    std::vector<uint8_t> bytes(100);
    struct Case {
        int32_t start;
        int64_t offset;
        int origin;
        int result;
        int32_t position;  // where the stream stands afterwards
    };
    const Case cases[] = {
        {10, 0, SEEK_SET, 0, 0},
        {10, 100, SEEK_SET, 0, 100},
        {10, 101, SEEK_SET, -1, 100},           // clamped by the stream: not where asked
        {10, -1, SEEK_SET, -1, 10},             // untouched
        {10, (int64_t{1} << 32) + 5, SEEK_SET, -1, 10},  // not wrapped to 5
        {10, -(int64_t{1} << 32) + 5, SEEK_CUR, -1, 10},
        {10, -4, SEEK_END, 0, 96},
        {10, 0, SEEK_END, 0, 100},
        {10, 5, SEEK_CUR, 0, 15},
        {96, 10, SEEK_CUR, -1, 100},
        {10, 0, 3, -1, 10},                     // unknown origin: untouched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.offset << " " << c.origin);
        IStreamMixStream* stream = StreamMix_OpenMemoryStream(bytes.data(), int32_t(bytes.size()));
        stream->Seek(c.start);
        EXPECT_EQ(OggSeekCallback(stream, c.offset, c.origin), c.result);
        stream->SeekFrom(0, 1);  // clears a raised end flag, so Pos tells where it stands
        EXPECT_EQ(stream->Pos(), c.position);
        StreamMix_CloseStream(stream);
    }
}

TEST(OggCallbacks, ReadAndTellGoThroughTheStream) {
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7};
    IStreamMixStream* stream = StreamMix_OpenMemoryStream(bytes.data(), int32_t(bytes.size()));
    uint8_t out[16] = {};
    EXPECT_EQ(OggReadCallback(out, 0, 5, stream), 0u);
    EXPECT_EQ(OggTellCallback(stream), 0);
    EXPECT_EQ(OggReadCallback(out, 1, 2, stream), 2u);
    EXPECT_EQ(OggTellCallback(stream), 2);
    // Whole items only: 5 bytes are left, 2 items of 2 bytes are reported.
    EXPECT_EQ(OggReadCallback(out, 2, 5, stream), 2u);
    EXPECT_EQ(out[3], 6);
    EXPECT_EQ(OggTellCallback(stream), -1);  // at its end
    EXPECT_EQ(OggReadCallback(out, 1, 16, stream), 0u);
    EXPECT_EQ(OggCloseCallback(stream), 0);
    EXPECT_EQ(OggSeekCallback(stream, 0, SEEK_SET), 0);  // the close did nothing
    StreamMix_CloseStream(stream);
}

}  // namespace
