#include "FlacPlayer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "FlacFixtures.h"
#include "ReproFixtures.h"
#include "TestSupport.h"

using namespace flacfixtures;
using testsupport::LogCapture;
using testsupport::TempDir;

namespace {

using Lines = std::vector<std::string>;

// The player's own lines: the memory stream's seek lines left out.
Lines PlayerLines(LogCapture& log) {
    Lines lines;
    for (std::string& line : log.Lines())
        if (line != "StreamMix: CMEM SEEK") lines.push_back(std::move(line));
    return lines;
}

std::vector<int16_t> Repeat(const std::vector<int16_t>& pcm, size_t samples) {
    std::vector<int16_t> out;
    while (out.size() < samples) out.insert(out.end(), pcm.begin(), pcm.end());
    out.resize(samples);
    return out;
}

class FlacPlayerTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        // The flac tool's default metadata (seek table, comment, padding);
        // large enough that the decoder reads it in several pieces.
        stereo = MakeFixture(*dir, "stereo", 4.0, 2, 16, "");
        bare = MakeFixture(*dir, "bare", 1.0, 2, 16, "--no-seektable --no-padding");
        // One short block: the whole file comes in the decoder's first read.
        tiny = MakeFixture(*dir, "tiny", 0.01, 2, 16, "");
        // A whole file smaller than one read: the stream is at its end as
        // soon as the decoder has read the metadata.
        tinyBare = MakeFixture(*dir, "tinybare", 0.01, 2, 16, "--no-seektable --no-padding");
        big = MakeFixture(*dir, "bigblocks", 4.0, 2, 16, "--lax --blocksize=65535");
        mono = MakeFixture(*dir, "mono", 0.5, 1, 16, "", false);
        deep = MakeFixture(*dir, "deep", 0.5, 2, 24, "", false);
    }
    static void TearDownTestSuite() { delete dir; }

    static inline TempDir* dir = nullptr;
    static inline Fixture stereo, bare, tiny, tinyBare, big, mono, deep;
};

TEST_F(FlacPlayerTest, LoaderRejectsWhatItCannotPlayAndLeavesTheStreamUsable) {
    std::vector<uint8_t> zeroSamples = bare.bytes;
    SetTotalSamples(zeroSamples, 0);
    const std::vector<uint8_t> ogg = {'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> cutTag = {'f', 'L', 'a'};
    const std::vector<uint8_t> cutStreamInfo(bare.bytes.begin(), bare.bytes.begin() + 20);
    const Lines tagRejected = {"StreamMix: Flac Loader...", "StreamMix: Flac tag rejected"};
    const Lines decoderRejected = {"StreamMix: Flac Loader...", "StreamMix: ~FlacPlayer",
                                   "StreamMix: Flac decoder rejected"};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        Lines lines;
    } cases[] = {
        {"Ogg stream", ogg, tagRejected},
        {"empty stream", {}, tagRejected},
        {"tag cut short", cutTag, tagRejected},
        {"no total-samples count", zeroSamples, decoderRejected},
        {"ends inside STREAMINFO", cutStreamInfo, decoderRejected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IStreamMixStream* stream = StreamMix_OpenMemoryStream(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        LogCapture log;
        EXPECT_EQ(StreamMix_FlacLoader(stream), nullptr);
        EXPECT_EQ(PlayerLines(log), c.lines);
        // Still open, readable from the start by the next loader.
        EXPECT_EQ(stream->Seek(0), 0);
        std::vector<uint8_t> head(c.bytes.size());
        EXPECT_EQ(stream->Read(head.data(), static_cast<int32_t>(head.size())), static_cast<int32_t>(head.size()));
        EXPECT_EQ(head, c.bytes);
        StreamMix_CloseStream(stream);
    }

    LogCapture log;
    EXPECT_EQ(StreamMix_FlacLoader(nullptr), nullptr);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(FlacPlayerTest, FileStreamRejectedForZeroSamplesStaysOpenForTheNextLoader) {
    std::vector<uint8_t> zeroSamples = stereo.bytes;
    SetTotalSamples(zeroSamples, 0);
    const std::string path = dir->file("zero-samples.flac");
    testsupport::WriteFileBytes(path, zeroSamples);
    IStreamMixStream* stream = StreamMix_OpenFileStream(path.c_str());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(StreamMix_FlacLoader(stream), nullptr);
    EXPECT_EQ(stream->Seek(0), 0);
    EXPECT_EQ(stream->ReadString(4), "fLaC");
    StreamMix_CloseStream(stream);
}

TEST_F(FlacPlayerTest, AcceptedPlayerDescribesTheTrack) {
    std::vector<uint8_t> million = bare.bytes;
    SetTotalSamples(million, 1000000);
    std::vector<uint8_t> huge = bare.bytes;  // 4 x (2^30 + 1000) bytes of PCM: wraps to 4,000
    SetTotalSamples(huge, (uint64_t{1} << 30) + 1000);
    struct Case {
        const char* name;
        const std::vector<uint8_t>& bytes;
        int32_t channels, bits, length;
    } cases[] = {
        {"16-bit stereo", stereo.bytes, 2, 16, static_cast<int32_t>(stereo.frames * 4)},
        {"1,000,000 samples", million, 2, 16, 4000000},
        {"more than 2 GiB of PCM", huge, 2, 16, 4000},
        {"mono", mono.bytes, 1, 16, 22050 * 2},
        {"24-bit", deep.bytes, 2, 24, 22050 * 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded = LoadFromMemory(c.bytes);
        PlayerRef player(loaded.player);
        ASSERT_TRUE(player);
        EXPECT_EQ(player->GetRefCount(), 1);
        EXPECT_EQ(player->sampleRate, 44100);
        EXPECT_EQ(player->channels, c.channels);
        EXPECT_EQ(player->bits, c.bits);
        EXPECT_EQ(player->length, c.length);
        EXPECT_EQ(player->seekable, 1);
        EXPECT_EQ(player->status, 1);
        EXPECT_EQ(player->position, 0);
    }
}

// The whole track, in requests of several sizes, from memory and from a
// file: exactly the reference, exactly `length` bytes, then the end.
TEST_F(FlacPlayerTest, DecodesTheWholeTrackExactlyThenEnds) {
    struct Case {
        const char* name;
        const Fixture& fixture;
    } cases[] = {{"default metadata", stereo}, {"no seek table or padding", bare},
                 {"one block in one read", tiny}, {"a file smaller than one read", tinyBare},
                 {"65,535-frame blocks", big}};
    for (const Case& c : cases) {
        for (bool fromFile : {false, true}) {
            for (int32_t request : {4096, 1002, 262144}) {
                SCOPED_TRACE(std::string(c.name) + (fromFile ? " from file" : " from memory") + ", requests of " +
                             std::to_string(request));
                IStreamMixStream* stream =
                    fromFile ? StreamMix_OpenFileStream(c.fixture.path.c_str())
                             : StreamMix_OpenMemoryStream(c.fixture.bytes.data(),
                                                          static_cast<int32_t>(c.fixture.bytes.size()));
                PlayerRef player(StreamMix_FlacLoader(stream));
                ASSERT_TRUE(player);
                const std::vector<int16_t> out = Pull(*player.get(), c.fixture.pcm.size() + 4096, request);
                EXPECT_EQ(FirstDifference(out, c.fixture.pcm), -1);
                EXPECT_EQ(static_cast<int64_t>(out.size()) * 2, player->length);
                EXPECT_EQ(player->status, 0);
                EXPECT_EQ(player->position, 0);
                uint8_t buffer[64];
                EXPECT_EQ(player->FillBuffer(buffer, sizeof buffer), 0);

                // Resumed after its end, the track plays again from its start.
                player->status = 1;
                EXPECT_EQ(FirstDifference(Pull(*player.get(), 2000), Slice(c.fixture, 0, 1000)), -1);
            }
        }
    }
}

TEST_F(FlacPlayerTest, LoopingRestartsExactlyAtTheFirstSample) {
    for (const Fixture* fixture : {&tiny, &tinyBare, &bare, &stereo}) {
        SCOPED_TRACE(fixture->path);
        Loaded loaded = LoadFromMemory(fixture->bytes);
        PlayerRef player(loaded.player);
        ASSERT_TRUE(player);
        player->loopMode = 1;
        const size_t samples = fixture->pcm.size() * 2 + static_cast<size_t>(fixture->frames / 2) * 2 + 6;
        const std::vector<int16_t> out = Pull(*player.get(), samples, 3000);
        ASSERT_GE(out.size(), samples);
        EXPECT_EQ(FirstDifference(out, Repeat(fixture->pcm, out.size())), -1);
        EXPECT_EQ(player->status, 1);
        EXPECT_EQ(player->position, static_cast<int32_t>((out.size() % fixture->pcm.size()) * 2));
    }

    // A request that spans many passes of a short track is filled whole: a
    // short result would mean damaged data, and the track has none.
    Loaded loaded = LoadFromMemory(tiny.bytes);
    PlayerRef player(loaded.player);
    ASSERT_TRUE(player);
    player->loopMode = 1;
    std::vector<uint8_t> buffer(65536);
    ASSERT_GT(buffer.size() / 4, static_cast<size_t>(tiny.frames) * 20);
    ASSERT_EQ(player->FillBuffer(buffer.data(), static_cast<int32_t>(buffer.size())),
              static_cast<int32_t>(buffer.size()));
    std::vector<int16_t> out(buffer.size() / 2);
    std::memcpy(out.data(), buffer.data(), buffer.size());
    EXPECT_EQ(FirstDifference(out, Repeat(tiny.pcm, out.size())), -1);
}

TEST_F(FlacPlayerTest, SeekLandsOnTheTargetSampleForSample) {
    for (const Fixture* fixture : {&stereo, &big, &tinyBare}) {
        const int64_t frames = fixture->frames;
        struct Case {
            int32_t target, unit;
            int64_t frame;
        } cases[] = {
            {0, 1, 0},
            {1, 1, 1},
            {4095, 1, 4095},
            {4096, 1, 4096},
            {65535, 1, 65535},
            {static_cast<int32_t>(frames / 2), 1, frames / 2},
            {static_cast<int32_t>(frames - 1), 1, frames - 1},
            {4 * 5000, 0, 5000},
            {4 * 70001 + 3, 0, 70001},  // bytes inside a frame: the frame they fall in
            {123456, 2, 0},             // any other unit: the start
            {777, 9, 0},
        };
        Loaded loaded = LoadFromMemory(fixture->bytes);
        PlayerRef player(loaded.player);
        ASSERT_TRUE(player);
        Pull(*player.get(), 2 * std::min<int64_t>(3000, frames / 2));  // from mid-play, the FIFO not empty
        for (const Case& c : cases) {
            if (c.frame >= frames) continue;
            SCOPED_TRACE(fixture->path + ": seek to " + std::to_string(c.target) + " in unit " +
                         std::to_string(c.unit));
            EXPECT_EQ(player->Seek(c.target, c.unit), c.frame * 4);
            EXPECT_EQ(player->position, c.frame * 4);
            player->status = 1;  // as the channel does before every fill; the last frame ended the track
            EXPECT_EQ(FirstDifference(Pull(*player.get(), 2 * 5000, 1000), Slice(*fixture, c.frame, 5000)), -1);
        }
        // After a seek the track still ends exactly at its last sample.
        SCOPED_TRACE(fixture->path + ": to the end after a seek");
        const int64_t tail = std::min<int64_t>(10000, frames / 2);
        player->Seek(static_cast<int32_t>(frames - tail), 1);
        player->status = 1;
        EXPECT_EQ(FirstDifference(Pull(*player.get(), 1 << 20), Slice(*fixture, frames - tail, tail)), -1);
        EXPECT_EQ(player->status, 0);
    }
}

// Near the end libFLAC reads to the end of the stream while it searches,
// then asks where the stream stands: a seek into the last blocks of a file
// of fixed-size blocks lands on its target like any other.
TEST_F(FlacPlayerTest, SeekIntoTheLastBlocksLandsOnTheTarget) {
    for (const char* blocksize : {"1152", "4096", "4608", "65535"}) {
        const Fixture fixture = MakeFixture(*dir, std::string("blocks") + blocksize, 1.0, 2, 16,
                                            std::string("--lax --no-padding --blocksize=") + blocksize);
        for (const int ms : {150, 120, 100, 80, 60, 45, 30, 15, 5}) {
            SCOPED_TRACE(std::string(blocksize) + "-frame blocks, " + std::to_string(ms) + " ms before the end");
            Loaded loaded = LoadFromMemory(fixture.bytes);
            PlayerRef player(loaded.player);
            ASSERT_TRUE(player);
            Pull(*player.get(), 2 * 3000, 1000);
            const int64_t frame = fixture.frames - ms * 441 / 10;
            EXPECT_EQ(player->Seek(static_cast<int32_t>(frame), 1), frame * 4);
            EXPECT_EQ(FirstDifference(Pull(*player.get(), 1 << 20, 1000), Slice(fixture, frame, fixture.frames)), -1);
            EXPECT_EQ(player->status, 0);
        }
    }
}

// A damaged file with several stream headers: the format read at load holds,
// every fill is whole frames of it, and the header that differs ends the
// track instead of changing the format under the channel.
TEST_F(FlacPlayerTest, AStreamHeaderThatChangesTheFormatEndsTheTrack) {
    const std::vector<uint8_t> bytes = reprofixtures::Bytes("flac-several-streaminfo.flac");
    for (const int32_t loop : {0, 1}) {
        SCOPED_TRACE(loop ? "looping" : "not looping");
        Loaded loaded = LoadFromMemory(bytes);
        PlayerRef player(loaded.player);
        ASSERT_TRUE(player);
        const int32_t rate = player->sampleRate, channels = player->channels, bits = player->bits;
        const int32_t length = player->length;
        const int32_t frameBytes = player->BytesPerFrame();
        ASSERT_GT(frameBytes, 0);
        player->loopMode = loop;
        std::vector<uint8_t> buffer(4096);
        int fills = 0;
        for (; fills < 1000 && player->status != 0; ++fills) {
            const int32_t got = player->FillBuffer(buffer.data(), 4096);
            EXPECT_EQ(got % frameBytes, 0);
            EXPECT_EQ(player->sampleRate, rate);
            EXPECT_EQ(player->channels, channels);
            EXPECT_EQ(player->bits, bits);
            EXPECT_EQ(player->length, length);
        }
        EXPECT_EQ(player->status, 0) << "the track never ended";
        EXPECT_EQ(player->position, 0);
    }
}

// A seek that is out of range or refused leaves the play position true: play
// goes on exactly where it stood.
TEST_F(FlacPlayerTest, SeekOutOfRangeKeepsThePlayPosition) {
    const int64_t frames = stereo.frames;
    const int32_t length = static_cast<int32_t>(frames * 4);
    struct Case {
        const char* name;
        int32_t target, unit, result, status;
    } cases[] = {
        {"exactly the frame count", static_cast<int32_t>(frames), 1, length, 0},
        {"exactly the length in bytes", length, 0, length, 0},
        {"far beyond the end", INT32_MAX, 1, length, 0},
        {"a negative frame", -1, 1, 1000 * 4, 1},
        {"a negative byte offset", -4000, 0, 1000 * 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded = LoadFromMemory(stereo.bytes);
        PlayerRef player(loaded.player);
        ASSERT_TRUE(player);
        Pull(*player.get(), 2 * 1000, 400);
        EXPECT_EQ(player->Seek(c.target, c.unit), c.result);
        EXPECT_EQ(player->status, c.status);
        EXPECT_EQ(player->position, 1000 * 4);
        player->status = 1;
        EXPECT_EQ(FirstDifference(Pull(*player.get(), 2 * 5000, 1000), Slice(stereo, 1000, 5000)), -1);
    }
}

// A target inside the claimed length that the decoder cannot reach (the file
// holds fewer samples than its STREAMINFO claims): play goes on where it stood.
TEST_F(FlacPlayerTest, SeekTheDecoderCannotReachKeepsThePlayPosition) {
    std::vector<uint8_t> overclaimed = stereo.bytes;
    SetTotalSamples(overclaimed, static_cast<uint64_t>(stereo.frames) * 2);
    Loaded loaded = LoadFromMemory(overclaimed);
    PlayerRef player(loaded.player);
    ASSERT_TRUE(player);
    Pull(*player.get(), 2 * 1000, 400);
    EXPECT_EQ(player->Seek(static_cast<int32_t>(stereo.frames + 5000), 1), 1000 * 4);
    EXPECT_EQ(player->status, 1);
    EXPECT_EQ(player->position, 1000 * 4);
    EXPECT_EQ(FirstDifference(Pull(*player.get(), 2 * 5000, 1000), Slice(stereo, 1000, 5000)), -1);
}

// Formats other than 16-bit stereo are accepted, refused at the first audio
// block and end at once, also when looping, without reading a channel the
// block does not have.
TEST_F(FlacPlayerTest, RefusedFormatsEndTheTrackWithoutSound) {
    std::vector<uint8_t> stereoOverMono = mono.bytes;  // STREAMINFO says stereo, the blocks are mono
    SetStreamInfoChannels(stereoOverMono, 2);
    const Lines refused = {"StreamMix: Flac Loader...",
                           "StreamMix: ERROR: this example only supports 16bit stereo streams",
                           "StreamMix: ERROR: FLAC__stream_decoder_process_",
                           "StreamMix: ERROR=  FLAC__STREAM_DECODER_ABORTED"};
    struct Case {
        const char* name;
        const std::vector<uint8_t>& bytes;
        bool checkLines;
    } cases[] = {{"mono", mono.bytes, true}, {"24-bit", deep.bytes, true}, {"stereo over mono", stereoOverMono, false}};
    for (const Case& c : cases) {
        for (int32_t loop : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (loop ? ", looping" : ""));
            LogCapture log;
            Loaded loaded = LoadFromMemory(c.bytes);
            PlayerRef player(loaded.player);
            const Lines lines = PlayerLines(log);
            ASSERT_TRUE(player);
            if (c.checkLines) {
                EXPECT_EQ(lines, refused);
            }
            player->loopMode = loop;
            std::vector<uint8_t> buffer(4096, 0xAB);
            int32_t delivered = 0;
            for (int fill = 0; fill < 8 && player->status != 0; ++fill)
                delivered += player->FillBuffer(buffer.data(), static_cast<int32_t>(buffer.size()));
            EXPECT_EQ(delivered, 0);
            EXPECT_EQ(player->status, 0);
            EXPECT_EQ(player->position, 0);
        }
    }
}

TEST_F(FlacPlayerTest, FillsBelowOneFrameOrWhileStoppedDeliverNothing) {
    Loaded loaded = LoadFromMemory(bare.bytes);
    PlayerRef player(loaded.player);
    ASSERT_TRUE(player);
    uint8_t buffer[8];
    for (int32_t bytes : {INT32_MIN, -4, 0, 1, 3}) {
        SCOPED_TRACE(bytes);
        std::memset(buffer, 0xAB, sizeof buffer);
        EXPECT_EQ(player->FillBuffer(buffer, bytes), 0);
        EXPECT_EQ(buffer[0], 0xAB);
        EXPECT_EQ(player->position, 0);
    }
    EXPECT_EQ(player->FillBuffer(buffer, 7), 4);  // whole frames only
    EXPECT_EQ(player->position, 4);
    player->status = 0;
    EXPECT_EQ(player->FillBuffer(buffer, sizeof buffer), 0);
    EXPECT_EQ(player->position, 4);

    FreeFlacPlayer(nullptr);  // does nothing
}

TEST_F(FlacPlayerTest, LastReferenceDestroysThePlayer) {
    IStreamMixStream* stream = StreamMix_OpenFileStream(bare.path.c_str());
    FlacPlayer* player = StreamMix_FlacLoader(stream);
    ASSERT_NE(player, nullptr);
    player->Retain();
    LogCapture log;
    player->Release();  // closes and frees the stream; the sanitizers see any leak
    EXPECT_EQ(log.Lines(), Lines{"StreamMix: ~FlacPlayer"});
}

// Damaged and truncated files: whatever the decoder makes of them, every
// fill stays within its request in whole frames, a track that does not loop
// comes to its end, and a looping one keeps answering.
TEST_F(FlacPlayerTest, DamagedAndTruncatedFilesPlaySafelyAndEnd) {
    const std::vector<uint8_t>& good = stereo.bytes;
    const size_t size = good.size();
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (size_t cut : {size_t{4}, size_t{8}, size_t{42}, size_t{60}, size_t{8300}, size / 3, size - 1}) {
        files.emplace_back("cut at " + std::to_string(cut), std::vector<uint8_t>(good.begin(), good.begin() + cut));
    }
    for (size_t at : {size / 4, size / 2, size - 200}) {
        std::vector<uint8_t> flipped = good;
        for (size_t i = at; i < at + 64; ++i) flipped[i] ^= 0x5A;
        files.emplace_back("flipped at " + std::to_string(at), flipped);
        std::vector<uint8_t> syncs = good;
        for (size_t i = at; i < at + 4000 && i + 1 < size; i += 2) {
            syncs[i] = 0xFF;
            syncs[i + 1] = 0xF8;
        }
        files.emplace_back("false sync codes at " + std::to_string(at), syncs);
    }
    std::vector<uint8_t> garbage(good.begin(), good.begin() + 42);  // marker and STREAMINFO, then noise
    for (size_t i = 0; i < 100000; ++i) garbage.push_back(static_cast<uint8_t>((i * 2654435761u) >> 13));
    files.emplace_back("noise after STREAMINFO", garbage);
    std::vector<uint8_t> oversized = good;
    SetTotalSamples(oversized, static_cast<uint64_t>(stereo.frames) * 3);  // claims more than it holds
    files.emplace_back("more samples claimed than held", oversized);

    const std::string path = dir->file("damaged.flac");
    for (const auto& [name, bytes] : files) {
        testsupport::WriteFileBytes(path, bytes);
        // A file stream raises its end flag later than a memory stream does.
        for (int32_t mode : {0, 1, 2}) {
            const bool fromFile = mode == 2;
            const int32_t loop = mode == 1;
            SCOPED_TRACE(name + (loop ? ", looping" : "") + (fromFile ? ", from file" : ""));
            FlacPlayer* loaded = nullptr;
            if (fromFile) {
                IStreamMixStream* stream = StreamMix_OpenFileStream(path.c_str());
                loaded = StreamMix_FlacLoader(stream);
                if (loaded == nullptr) StreamMix_CloseStream(stream);
            } else {
                loaded = LoadFromMemory(bytes).player;
            }
            PlayerRef player(loaded);
            if (!player) continue;
            player->loopMode = loop;
            std::vector<uint8_t> buffer(4096);
            int64_t total = 0;
            int fills = 0;
            for (; fills < 400 && player->status != 0; ++fills) {
                const int32_t got = player->FillBuffer(buffer.data(), static_cast<int32_t>(buffer.size()));
                ASSERT_GE(got, 0);
                ASSERT_LE(got, 4096);
                ASSERT_EQ(got % 4, 0);
                total += got;
            }
            if (!loop) {
                EXPECT_EQ(player->status, 0) << "still playing after " << fills << " fills";
                EXPECT_LE(total, static_cast<int64_t>(stereo.frames) * 3 * 4);
            }
            // A seek on damaged data lands or leaves play where it was.
            player->status = 1;
            const int32_t result = player->Seek(static_cast<int32_t>(stereo.frames / 2), 1);
            EXPECT_TRUE(result == player->position || player->status == 0);
        }
    }
}

}  // namespace
