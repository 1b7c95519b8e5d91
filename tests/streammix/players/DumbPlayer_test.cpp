/*
 * Drives StreamMix_DumbLoader with fixture IT, XM, MOD and S3M modules, opened from files and from
 * memory, then checks the player it returns. The tests check the logged load lines, the unit
 * conversions between DUMB clock time and bytes or frames, FillBuffer's whole-frame output, Seek's
 * clamping in each unit, the row and order reports during playback, looping versus ending, and
 * leak-free teardown. The tests set the player's status, position and loopMode fields directly:
 * FillBuffer delivers only while status is 1, and the end of a song that does not loop sets status
 * back to 0.
 */
#include "DumbPlayer.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "DumbPlayerTesting.h"
#include "ReproFixtures.h"
#include "TestSupport.h"
#include "TrackerModuleFixtures.h"

using dumbtesting::Fill;
using dumbtesting::LoadFromMemory;
using dumbtesting::Playing;
using dumbtesting::PlayerPtr;
using testsupport::LogCapture;
using testsupport::TempDir;
using trackerfixtures::SongShape;

namespace {

// One entry per fixture format: its file suffix, the fixture builder that writes a song of a given
// shape, and the index the probe is expected to report for it.
struct Format {
    const char* name;
    std::vector<uint8_t> (*make)(const SongShape&);
    int reader;  // 0 IT, 1 XM, 2 MOD, 3 S3M: the readers tried before it refused
};

const Format kFormats[] = {
    {"it", trackerfixtures::MakeIt, 0},
    {"xm", trackerfixtures::MakeXm, 1},
    {"mod", trackerfixtures::MakeMod, 2},
    {"s3m", trackerfixtures::MakeS3m, 3},
};

// A default song shape with only the order count changed; each order is one 64-row second, so
// Orders(3) yields 3 * 176,400 bytes.
SongShape Orders(int orders) {
    SongShape shape;
    shape.orders = orders;
    return shape;
}

// A quarter-second song: one order whose pattern breaks after row 15.
SongShape QuarterSecond() {
    SongShape shape;
    shape.breakRow = 15;
    return shape;
}

// True as soon as any byte of the PCM is nonzero, so silence of any length counts as inaudible.
bool Audible(const std::vector<uint8_t>& pcm) {
    for (uint8_t byte : pcm)
        if (byte != 0) return true;
    return false;
}

// The loader rewinds a memory stream once and reads it with the one reader
// its probe named: no rewinds between readers.
std::vector<std::string> MemoryLoadLines() {
    return {"StreamMix: Dumb Loader...", "StreamMix: CMEM SEEK", "StreamMix: Dumb Memory Loader..."};
}

}  // namespace

TEST(DumbPlayerLoading, EveryFormatLoadsFromFileAndFromMemory) {
    TempDir dir;
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        const std::vector<uint8_t> bytes = format.make(SongShape{});
        const std::string path = dir.file(std::string("song.") + format.name);
        testsupport::WriteFileBytes(path, bytes);

        for (bool fromFile : {true, false}) {
            SCOPED_TRACE(fromFile ? "file" : "memory");
            IStreamMixStream* stream = fromFile ? StreamMix_OpenFileStream(path.c_str())
                                                : StreamMix_OpenMemoryStream(bytes.data(), int32_t(bytes.size()));
            ASSERT_NE(stream, nullptr);
            // Moving the stream to byte 40 first proves the load starts from byte 0 anyway;
            // otherwise no reader would find its header.
            stream->Seek(40);  // the loader rewinds it
            LogCapture log;
            PlayerPtr player(StreamMix_DumbLoader(stream));
            const std::vector<std::string> lines = log.Lines();
            ASSERT_NE(player, nullptr);
            const std::vector<std::string> fileLines = {"StreamMix: Dumb Loader...", "StreamMix: Dumb File Loader..."};
            EXPECT_EQ(lines, fromFile ? fileLines : MemoryLoadLines());

            EXPECT_EQ(player->stream, stream);
            EXPECT_EQ(player->sampleRate, 44100);
            EXPECT_EQ(player->channels, 2);
            EXPECT_EQ(player->bits, 16);
            EXPECT_EQ(player->seekable, 1);
            EXPECT_EQ(player->status, 0);
            EXPECT_EQ(player->position, 0);
            EXPECT_EQ(player->GetRefCount(), 0);
            EXPECT_EQ(player->destroyFunction, &FreeDumbPlayer);
            // 65536 / 44100 clock units per frame, rounded to the nearest float: 6,233,059 / 2^22
            // is about 1.48607707, just under the true 1.48607710.
            EXPECT_EQ(player->delta, 6233059.0f / 4194304.0f);
            // One 64-row order of 1,024 clock units a row: exactly one second.
            EXPECT_EQ(player->length, 176400);
            // 176,400 bytes over 4 bytes a frame (2 channels of 16 bits) gives 44,100 frames, and
            // one second gives 1,000 ms.
            EXPECT_EQ(player->GetLength(1), 44100);
            EXPECT_EQ(player->GetLength(2), 1000);

            // A freshly loaded player has status 0 and FillBuffer would deliver nothing, so
            // playback is switched on by hand.
            player->status = 1;
            const std::vector<uint8_t> pcm = Fill(*player, 4096);
            EXPECT_EQ(pcm.size(), 4096u);
            EXPECT_TRUE(Audible(pcm));
        }
    }
}

TEST(DumbPlayerLoading, TheLastReleaseDestroysThePlayerAndItsStream) {
    const std::vector<uint8_t> bytes = trackerfixtures::MakeMod();
    DumbPlayer* player = LoadFromMemory(bytes).release();
    ASSERT_NE(player, nullptr);
    // The count goes from 0 to 1, so the Release that follows is the last one and must run the
    // destructor, which logs exactly one line.
    player->Retain();
    LogCapture log;
    player->Release();
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"StreamMix: ~DumbPlayer"});
    // A null player must be accepted and must log nothing.
    FreeDumbPlayer(nullptr);
}

TEST(DumbPlayerLoading, GarbageAndTruncatedModulesAreRejectedAndTheStreamStaysUsable) {
    std::mt19937 random(7);
    std::vector<uint8_t> noise(3000);
    for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    // The noise is seeded, so each run feeds the loader the same 3,000 bytes.
    std::vector<Case> cases = {{"empty", {}}, {"zeros", std::vector<uint8_t>(2048, 0)}, {"noise", noise}};
    for (const Format& format : kFormats) {
        const std::vector<uint8_t> whole = format.make(SongShape{});
        // Each format is cut to 4 bytes, to half its size and to one byte short, so each of the
        // header, the pattern data and the sample data can be the part that ends early.
        for (size_t keep : {size_t{4}, whole.size() / 2, whole.size() - 1})
            cases.push_back({std::string(format.name) + " cut to " + std::to_string(keep),
                             std::vector<uint8_t>(whole.begin(), whole.begin() + long(keep))});
    }
    // Every tag right, nothing behind it.
    cases.push_back({"bare tags", [] {
                         // "IMPM" at offset 0 and "M.K." at offset 1080 are the IT and MOD
                         // signatures, so both readers see a tag they know but find only zeros
                         // behind it.
                         std::vector<uint8_t> bytes(1084, 0);
                         const std::string it = "IMPM", mod = "M.K.";
                         std::copy(it.begin(), it.end(), bytes.begin());
                         std::copy(mod.begin(), mod.end(), bytes.begin() + 1080);
                         return bytes;
                     }()});

    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("bad.mod");
        testsupport::WriteFileBytes(path, c.bytes);
        for (bool fromFile : {true, false}) {
            SCOPED_TRACE(fromFile ? "file" : "memory");
            IStreamMixStream* stream = fromFile ? StreamMix_OpenFileStream(path.c_str())
                                                : StreamMix_OpenMemoryStream(c.bytes.data(), int32_t(c.bytes.size()));
            ASSERT_NE(stream, nullptr);
            LogCapture log;
            // DUMB's XM reader drops a block when the sample data is cut
            // short: it runs only in the probe's child, so nothing leaks here.
            EXPECT_EQ(StreamMix_DumbLoader(stream), nullptr);
            std::vector<std::string> expected;
            if (fromFile) {
                expected = {"StreamMix: Dumb Loader...", "StreamMix: Dumb File Loader..."};
            } else if (c.bytes.empty()) {  // an empty block is already at its end: no seek line
                expected = {"StreamMix: Dumb Loader...", "StreamMix: Dumb Memory Loader..."};
            } else {
                expected = MemoryLoadLines();
            }
            // A refused load still builds and destroys a player, so a rejection logs both lines
            // after the load lines.
            expected.push_back("StreamMix: Dumb rejected");
            expected.push_back("StreamMix: ~DumbPlayer");
            EXPECT_EQ(log.Lines(), expected);

            // Still open and readable for the next loader.
            EXPECT_EQ(stream->Seek(0), 0);
            EXPECT_EQ(stream->Size(), int32_t(c.bytes.size()));
            if (!c.bytes.empty()) {
                uint8_t first = 0;
                EXPECT_EQ(stream->Read(&first, 1), 1);
                EXPECT_EQ(first, c.bytes[0]);
            }
            StreamMix_CloseStream(stream);
        }
    }
}

// An IT module with two events on one channel of a row: DUMB's IT reader
// reports each pair in ./dupentry.txt (a known limit), and the module loads
// and plays to its end like any other.
TEST(DumbPlayerLoading, AnItModuleWithDuplicateEventsLoadsAndPlaysToItsEnd) {
    const std::vector<uint8_t> bytes = reprofixtures::Bytes("it-duplicate-events.it");
    dumbtesting::PlayerPtr player = dumbtesting::Playing(bytes, 0);
    ASSERT_NE(player, nullptr);
    ASSERT_GT(player->length, 0);
    int64_t delivered = 0;
    std::vector<uint8_t> buffer(4096);
    for (int fill = 0; fill < 1000 && player->status != 0; ++fill) delivered += player->FillBuffer(buffer.data(), 4096);
    EXPECT_EQ(player->status, 0);
    // Only whole 4-byte frames are delivered, so the total is the byte length rounded down to a
    // multiple of 4.
    EXPECT_EQ(delivered, player->length / 4 * 4);
}

TEST(DumbPlayerUnits, ClockConversionsTruncateAndClamp) {
    struct TimeCase {
        long time;
        int32_t bytes;
    };
    // Clock time is 65,536 units a second and 176,400 bytes a second: 4,096 units are 1/16 s,
    // which is 11,025 bytes, and 1 unit is about 2.69 bytes, truncated to 2. Negative times give 0
    // and anything past INT32_MAX bytes is held at INT32_MAX.
    for (const TimeCase& c : std::vector<TimeCase>{{0, 0},
                                                   {1, 2},
                                                   {65536, 176400},
                                                   {4096, 11025},
                                                   {-1, 0},
                                                   {LONG_MIN, 0},
                                                   {797831566, 2147483646},  // the last time that fits
                                                   {797831567, INT32_MAX},
                                                   {LONG_MAX, INT32_MAX}}) {
        EXPECT_EQ(DumbTimeToBytes(c.time), c.bytes) << c.time;
    }
    struct FrameCase {
        int32_t frames;
        long time;
    };
    // Frames times about 1.486 clock units: 44 frames give 65.39, truncated to 65. Negative frame
    // counts give 0, and the result is a long so INT32_MAX frames do not overflow.
    for (const FrameCase& c : std::vector<FrameCase>{{0, 0},
                                                     {1, 1},
                                                     {44, 65},
                                                     {44100, 65535},  // the float factor is a hair short
                                                     {-5, 0},
                                                     {INT32_MIN, 0},
                                                     {INT32_MAX, 3191326206L}}) {
        EXPECT_EQ(DumbFramesToTime(c.frames), c.time) << c.frames;
    }
}

TEST(DumbPlayerUnits, LengthsAndPositionsInEveryUnit) {
    const std::vector<uint8_t> bytes = trackerfixtures::MakeXm(Orders(3));
    PlayerPtr player = LoadFromMemory(bytes);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->length, 3 * 176400);
    EXPECT_EQ(player->GetLength(0), 3 * 176400);
    EXPECT_EQ(player->GetLength(1), 3 * 44100);
    EXPECT_EQ(player->GetLength(2), 3000);
    // Units 3 and 4 report 3 and 4 here; unit 5 is the order count and an unknown unit such as -1
    // gives -1.
    EXPECT_EQ(player->GetLength(3), 3);
    EXPECT_EQ(player->GetLength(4), 4);
    EXPECT_EQ(player->GetLength(5), 3);
    EXPECT_EQ(player->GetLength(-1), -1);

    // 1,764 bytes are 441 frames and 10 ms (441 / 44.1), which the next asserts check unit by
    // unit.
    player->position = 1764;
    EXPECT_EQ(player->GetPosition(0), 1764);
    EXPECT_EQ(player->GetPosition(1), 441);
    EXPECT_EQ(player->GetPosition(2), 10);
    EXPECT_EQ(player->GetPosition(3), 3);
    EXPECT_EQ(player->GetPosition(7), 7);
    EXPECT_EQ(player->GetPosition(4), 0);  // row
    EXPECT_EQ(player->GetPosition(5), 0);  // order

    // ResetPosition clears only the byte counter that the asserts read back.
    player->ResetPosition();
    EXPECT_EQ(player->position, 0);
}

TEST(DumbPlayerFill, DegenerateRequestsDeliverNothingAndPartialFramesAreLeftAlone) {
    const std::vector<uint8_t> bytes = trackerfixtures::MakeS3m();
    PlayerPtr player = Playing(bytes, 0);
    ASSERT_NE(player, nullptr);
    std::vector<uint8_t> buffer(1024, 0xAB);
    // Zero and negative sizes, including INT32_MIN, which would overflow if negated, deliver
    // nothing and must not write to the buffer.
    EXPECT_EQ(player->FillBuffer(buffer.data(), 0), 0);
    EXPECT_EQ(player->FillBuffer(buffer.data(), -4), 0);
    EXPECT_EQ(player->FillBuffer(buffer.data(), INT32_MIN), 0);
    // With status 0 even a valid request delivers nothing and leaves both the position and the
    // buffer's 0xAB pattern untouched.
    player->status = 0;
    EXPECT_EQ(player->FillBuffer(buffer.data(), 1024), 0);
    EXPECT_EQ(player->position, 0);
    EXPECT_EQ(buffer, std::vector<uint8_t>(1024, 0xAB));

    player->status = 1;
    // 1,023 bytes hold 255 whole frames (1,020 bytes); the 3 trailing bytes keep the 0xAB fill
    // because part frames are never written.
    EXPECT_EQ(player->FillBuffer(buffer.data(), 1023), 1020);  // 255 whole frames
    EXPECT_EQ(player->position, 1020);
    EXPECT_EQ(buffer[1020], 0xAB);
    EXPECT_EQ(buffer[1021], 0xAB);
    EXPECT_EQ(buffer[1022], 0xAB);
}

TEST(DumbPlayerSeek, ByteFrameAndMillisecondTargetsAreClampedToTheSong) {
    const std::vector<uint8_t> bytes = trackerfixtures::MakeMod(Orders(2));  // two seconds
    PlayerPtr player = Playing(bytes, 0);
    ASSERT_NE(player, nullptr);
    struct Case {
        int32_t target, unit, position;
    };
    // Each case is target, unit, expected byte position. 1 ms is 44.1 frames, truncated to 44, so
    // 176 bytes; 6 or 7 bytes round down to one frame, so 4 bytes; anything past two seconds
    // clamps to 352,800 and negatives clamp to 0.
    const Case cases[] = {
        {1, 2, 176},          {1000, 2, 176400},   {6, 0, 4},         {7, 0, 4},           {44100, 1, 176400},
        {88200, 1, 352800},   {88201, 1, 352800},  {-1, 1, 0},        {INT32_MIN, 0, 0},   {INT32_MIN, 2, 0},
        {INT32_MAX, 1, 352800}, {INT32_MAX, 2, 352800}, {INT32_MAX, 0, 352800},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(player->Seek(c.target, c.unit), c.position) << c.target << " unit " << c.unit;
        EXPECT_EQ(player->position, c.position);
    }

    // 44,100 frames start one clock unit short of a second, in the last row
    // of order 0; one frame more reaches order 1.
    player->Seek(44100, 1);
    EXPECT_EQ(player->GetPosition(5), 0);
    EXPECT_EQ(player->GetPosition(4), 63);
    player->Seek(44101, 1);
    EXPECT_EQ(player->GetPosition(5), 1);
    EXPECT_EQ(player->GetPosition(4), 0);
    // Units 3, 4 and others move nothing.
    player->Seek(1000, 1);
    for (int32_t unit : {3, 4, 6, -1}) {
        EXPECT_EQ(player->Seek(5, unit), 4000) << unit;
        EXPECT_EQ(player->position, 4000);
    }
}

TEST(DumbPlayerSeek, OrderSeeksRestartTheSongAtThatOrderAndOutOfRangeOrdersChangeNothing) {
    const std::vector<uint8_t> bytes = trackerfixtures::MakeXm(Orders(3));
    PlayerPtr player = Playing(bytes, 1);
    ASSERT_NE(player, nullptr);

    // An order seek restarts rendering at that order, so the byte position reads 0 even though the
    // song is two orders in.
    EXPECT_EQ(player->Seek(2, 5), 0);
    EXPECT_EQ(player->GetPosition(0), 0);
    EXPECT_EQ(player->GetPosition(5), 2);
    EXPECT_EQ(player->GetPosition(4), 0);
    // 22,050 frames are half a 64-row order, so the row reaches 32.
    Fill(*player, 4 * 22050);  // half a second on
    EXPECT_EQ(player->GetPosition(5), 2);
    EXPECT_EQ(player->GetPosition(4), 32);
    const int32_t position = player->position;

    // Orders below 0 or at or past the count of 3 leave the renderer, row and position alone and
    // just return the current position.
    for (int32_t order : {-1, 3, 4, 255, INT32_MAX, INT32_MIN}) {
        EXPECT_EQ(player->Seek(order, 5), position) << order;
        EXPECT_EQ(player->position, position);
        EXPECT_EQ(player->GetPosition(5), 2);
        EXPECT_EQ(player->GetPosition(4), 32);
    }
    // Playing goes on where it was.
    EXPECT_EQ(Fill(*player, 4 * 11025).size(), size_t{4 * 11025});
    EXPECT_EQ(player->GetPosition(5), 2);
    EXPECT_EQ(player->GetPosition(4), 48);

    EXPECT_EQ(player->Seek(0, 5), 0);
    EXPECT_EQ(player->GetPosition(5), 0);
}

TEST(DumbPlayerPlayback, RowAndOrderFollowTheRenderedFrames) {
    const std::vector<uint8_t> bytes = trackerfixtures::MakeIt(Orders(2));
    struct Case {
        int32_t frames, order, row;
    };
    // A row is 1,024 clock units, 689.0625 frames.
    for (const Case& c : {Case{0, 0, 0}, Case{7000, 0, 10}, Case{44000, 0, 63}, Case{66300, 1, 32}}) {
        PlayerPtr player = Playing(bytes, 1);
        ASSERT_NE(player, nullptr);
        // The frames go in 256-frame blocks, and the last block is shorter, so the position lands
        // exactly on c.frames.
        for (int32_t left = c.frames; left > 0; left -= 256) Fill(*player, 4 * std::min(left, 256));
        EXPECT_EQ(player->GetPosition(5), c.order) << c.frames;
        EXPECT_EQ(player->GetPosition(4), c.row) << c.frames;
    }
}

TEST(DumbPlayerPlayback, ALoopingSongRunsOnAndRestartsItsPosition) {
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        const std::vector<uint8_t> bytes = format.make(QuarterSecond());  // 11,025 frames
        PlayerPtr player = Playing(bytes, 1);
        ASSERT_NE(player, nullptr);
        // The song stops after 16 rows, a quarter second, which is 11,025 frames or 44,100 bytes.
        ASSERT_EQ(player->length, 44100);
        int loops = 0;
        int32_t framesBefore = 0;
        for (int call = 0; call < 100; ++call) {
            const int32_t before = player->position;
            ASSERT_EQ(Fill(*player, 1024).size(), 1024u) << call;
            EXPECT_EQ(player->status, 1);
            // With looping, the byte position restarts when the song comes round, so a jump other
            // than +1,024 marks a restart.
            if (player->position != before + 1024) {
                // Restarted inside this call, then counted the whole call.
                EXPECT_EQ(player->position, 1024) << call;
                // The frames counted before the wrapping call must lie within one 256-frame call
                // of the 11,025-frame length.
                EXPECT_LE(framesBefore, 11026);
                EXPECT_GE(framesBefore + 256, 11025);
                ++loops;
                framesBefore = 0;
            }
            framesBefore += 256;
        }
        // 100 calls of 256 frames give 25,600 frames; 25,600 / 11,025 is 2.3, so the song restarts
        // twice.
        EXPECT_EQ(loops, 2);  // 25,600 frames: twice past the end
        EXPECT_EQ(player->GetPosition(5), 0);
    }
}

TEST(DumbPlayerPlayback, ASongThatDoesNotLoopEndsStopsAndPlaysAgainFromTheStart) {
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        const std::vector<uint8_t> bytes = format.make(QuarterSecond());
        PlayerPtr player = Playing(bytes, 0);
        ASSERT_NE(player, nullptr);
        const std::vector<uint8_t> opening = Fill(*player, 1024);
        int32_t total = 1024;
        std::vector<uint8_t> last;
        for (int call = 0; call < 100 && player->status == 1; ++call) {
            last = Fill(*player, 1024);
            total += int32_t(last.size());
        }
        ASSERT_EQ(player->status, 0);
        ASSERT_LT(last.size(), 1024u);
        // Ending resets the song to its start, so the position counts only the last short fill.
        EXPECT_EQ(player->position, int32_t(last.size()));
        EXPECT_NEAR(total / 4, 11025, 1);
        EXPECT_EQ(player->GetPosition(5), 0);
        EXPECT_EQ(player->GetPosition(4), 0);

        // Stopped: nothing more until the channel sets the status again.
        EXPECT_TRUE(Fill(*player, 1024).empty());
        EXPECT_EQ(player->position, int32_t(last.size()));

        player->status = 1;
        // Setting status 1 again replays from the first frame, which gives the same bytes as the
        // opening fill, and the position goes on counting from where it was.
        EXPECT_EQ(Fill(*player, 1024), opening);
        EXPECT_EQ(player->position, int32_t(last.size()) + 1024);
    }
}

// An XM that sets speed 0 (effect F00) stops on that row: the song, and its
// length, end there. Played on, the row would be held for ever.
TEST(DumbPlayerPlayback, AnXmThatSetsSpeedZeroEndsThereOrStartsAgain) {
    std::vector<uint8_t> bytes = trackerfixtures::MakeXm({});
    // Offset 345 is where the fixture's unpacked pattern starts, with 20 bytes a row (4 channels
    // of 5 bytes); bytes 3 and 4 of a note are its effect and parameter, set here to F and 00.
    const size_t row4 = 345 + 4 * 4 * 5;  // row 4, channel 0 of the unpacked pattern
    bytes[row4 + 3] = 0x0F;
    bytes[row4 + 4] = 0x00;
    // 4 * 44,100 / 64 is 2,756.25, truncated to 2,756 frames.
    const int32_t songFrames = 4 * 44100 / 64;  // 2,756 frames: rows 0 to 3

    PlayerPtr player = Playing(bytes, 0);
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->GetLength(1), songFrames);
    const std::vector<uint8_t> opening = Fill(*player, 1024);
    int32_t total = 1024;
    for (int call = 0; call < 100 && player->status == 1; ++call) total += int32_t(Fill(*player, 1024).size());
    EXPECT_EQ(player->status, 0);
    EXPECT_NEAR(total / 4, songFrames, 1);
    player->status = 1;
    EXPECT_EQ(Fill(*player, 1024), opening);

    // Looping: every request is filled, and the song comes round again.
    player = Playing(bytes, 1);
    ASSERT_NE(player, nullptr);
    std::vector<uint8_t> played;
    for (int call = 0; call < 40; ++call) {
        const std::vector<uint8_t> got = Fill(*player, 1024);
        ASSERT_EQ(got.size(), 1024u) << call;
        played.insert(played.end(), got.begin(), got.end());
        EXPECT_EQ(player->status, 1);
    }
    // 40 calls of 256 frames are 10,240 frames, about 3.7 passes, yet the position stays below two
    // song lengths because it restarts at each pass.
    EXPECT_LT(player->position, 2 * 4 * songFrames);
    // The song is exactly songFrames frames long, so the second pass begins at byte 4 * songFrames
    // of the joined output.
    const std::vector<uint8_t> secondPass(played.begin() + 4 * songFrames, played.begin() + 4 * songFrames + 1024);
    EXPECT_EQ(secondPass, opening);
}

TEST(DumbPlayerLifetime, AThousandSeeksAndEndingsLeakNothing) {
    // Run under LeakSanitizer: every replaced renderer must have been ended.
    const std::vector<uint8_t> bytes = trackerfixtures::MakeMod(QuarterSecond());
    PlayerPtr player = Playing(bytes, 0);
    ASSERT_NE(player, nullptr);
    std::mt19937 random(11);
    for (int i = 0; i < 1000; ++i) {
        switch (i % 5) {
        // Frame targets up to 12,000 go past the 11,025-frame song, so some of these seeks are
        // clamped.
        case 0: player->Seek(int32_t(random() % 12000), 1); break;
        case 1: player->Seek(int32_t(random() % 300), 2); break;
        case 2: player->Seek(int32_t(random() % 3) - 1, 5); break;  // sometimes out of range
        case 3: player->Seek(int32_t(random() % 50000), 0); break;
        // 10,900 frames leave 125 frames to play, so the fill of 256 frames runs into the end and
        // the song restarts inside the call.
        case 4: player->Seek(10900, 1); break;  // the end is within the next fill
        }
        // An ending fill leaves status 0; it is set back so that every iteration renders.
        player->status = 1;
        Fill(*player, 1024);
    }
}

TEST(DumbPlayerUnits, ASongLongerThanTheByteRangeIsClampedAndStaysSeekable) {
    // Tempo 32 gives 32 * 2 / 5 = 12.8 ticks a second; 16 * 255 ticks a row over 64 rows is
    // 261,120 ticks, which is 20,400 seconds and far past INT32_MAX bytes.
    SongShape shape;  // 64 rows of 16 x 255 ticks at tempo 32: 20,400 s
    shape.speed = 255;
    shape.tempo = 32;
    shape.rowDelay = 15;
    const std::vector<uint8_t> bytes = trackerfixtures::MakeIt(shape);
    PlayerPtr player = Playing(bytes, 0);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->length, INT32_MAX);
    EXPECT_EQ(player->GetLength(1), INT32_MAX / 4);

    for (int32_t unit : {0, 1, 2}) {
        // Every unit clamps to the clamped length rounded down to a whole frame: 2,147,483,644
        // bytes.
        EXPECT_EQ(player->Seek(INT32_MAX, unit), INT32_MAX / 4 * 4) << unit;
        EXPECT_EQ(player->GetPosition(5), 0);
        EXPECT_GT(player->GetPosition(4), 0);  // far into the one long order
    }
    // The byte position stops at the top of its range instead of wrapping.
    EXPECT_EQ(Fill(*player, 1024).size(), 1024u);
    // That position is 3 bytes short of INT32_MAX, so a 1,024-byte fill would overflow; the
    // position is held at INT32_MAX instead, and playback goes on with status 1.
    EXPECT_EQ(player->position, INT32_MAX);
    EXPECT_EQ(player->status, 1);
}
