/*
 * Tests the memory stream over a caller's byte block. An empty or invalid block opens already at
 * its end, while opening a non-empty block seeks to its start and logs once. Reads stop at the end
 * and raise the flag, and Seek and SeekFrom clamp every target to the block. MemoryStream fills
 * its block with 0, 1, 2 and so on, so each byte read equals its offset, and it closes the stream
 * when it leaves scope.
 */
#include "cmem.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "TestSupport.h"

using testsupport::LogCapture;

namespace {

struct MemoryStream {
    explicit MemoryStream(int32_t size) : bytes(static_cast<size_t>(size)) {
        std::iota(bytes.begin(), bytes.end(), uint8_t{0});
        stream = StreamMix_OpenMemoryStream(bytes.data(), size);
    }
    ~MemoryStream() { StreamMix_CloseStream(stream); }
    std::vector<uint8_t> bytes;
    IStreamMixStream* stream;
};

TEST(cmem, EmptyBlocksStartAtTheirEnd) {
    const uint8_t one = 7;
    struct Case {
        const void* data;
        int32_t size;
    } cases[] = {{&one, 0}, {&one, -5}, {nullptr, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        LogCapture log;
        IStreamMixStream* stream = StreamMix_OpenMemoryStream(c.data, c.size);
        EXPECT_EQ(log.Lines(), std::vector<std::string>{});  // no "CMEM SEEK" for an empty block
        EXPECT_EQ(stream->type, IStreamMixStream::kMemory);
        EXPECT_EQ(stream->Size(), 0);
        EXPECT_NE(stream->Eof(), 0);
        // Pos reports -1 whenever the end flag is up, here from the moment of opening.
        EXPECT_EQ(stream->Pos(), -1);
        uint8_t buffer[4] = {};
        EXPECT_EQ(stream->Read(buffer, 4), 0);
        // A seek from the end of an empty block clamps to 0, and the next read still finds
        // nothing.
        EXPECT_EQ(stream->SeekFrom(-3, 2), 0);
        EXPECT_EQ(stream->Read(buffer, 4), 0);
        StreamMix_CloseStream(stream);
    }
}

TEST(cmem, OpeningANonEmptyBlockSeeksToItsStart) {
    LogCapture log;
    MemoryStream m(100);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"StreamMix: CMEM SEEK"});
    EXPECT_EQ(m.stream->Pos(), 0);
    EXPECT_EQ(m.stream->Eof(), 0);
    EXPECT_EQ(m.stream->Size(), 100);
}

TEST(cmem, ReadsStopAtTheEndAndRaiseTheFlagWithTheLastByte) {
    MemoryStream m(10);
    uint8_t buffer[8] = {};
    m.stream->Seek(7);
    // From 7 in a 10-byte block only bytes 7, 8 and 9 remain, so 3 of the 8 requested come back
    // and the flag rises with the last one.
    EXPECT_EQ(m.stream->Read(buffer, 8), 3);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 3), (std::vector<uint8_t>{7, 8, 9}));
    EXPECT_NE(m.stream->Eof(), 0);
    EXPECT_EQ(m.stream->Pos(), -1);
    EXPECT_EQ(m.stream->Read(buffer, 8), 0);
    EXPECT_EQ(m.stream->Read(buffer, 0), 0);
    EXPECT_NE(m.stream->Eof(), 0);

    // Exactly the remaining bytes: the full count, and the flag at once.
    m.stream->Seek(2);
    // From 2, the eight bytes 2 through 9 are all that is left, so the read returns its full
    // count.
    EXPECT_EQ(m.stream->Read(buffer, 8), 8);
    EXPECT_EQ(buffer[0], 2);
    EXPECT_EQ(buffer[7], 9);
    EXPECT_NE(m.stream->Eof(), 0);

    // A count of 0 changes nothing, also before the end.
    m.stream->Seek(4);
    EXPECT_EQ(m.stream->Read(buffer, 0), 0);
    EXPECT_EQ(m.stream->Pos(), 4);
    // A negative count is treated like 0: nothing is copied and the position stays.
    EXPECT_EQ(m.stream->Read(buffer, -3), 0);
    EXPECT_EQ(m.stream->Pos(), 4);
}

// Every seek is clamped to the block. Seek to the size or beyond raises the
// end flag without a log line; SeekFrom logs on every call and raises the
// flag only for targets past the size.
TEST(cmem, SeeksClampToTheBlock) {
    // Origin 0, 1 and 2 mean start, current place and end. The field from is where Seek puts the
    // fresh stream first, and result is the position the call returns.
    struct Case {
        int32_t from;
        bool absolute;  // Seek(offset) rather than SeekFrom(offset, origin)
        int32_t offset, origin;
        int32_t result;
        bool eof;
    } cases[] = {
        {0, true, 100, 0, 100, true},    {0, true, 250, 0, 100, true},    {50, true, -5, 0, 0, false},
        {0, true, 99, 0, 99, false},     {0, false, 100, 0, 100, false},  {0, false, 0, 2, 100, false},
        {0, false, -4, 2, 96, false},    {0, false, 10, 2, 100, true},    {4, false, -10, 1, 0, false},
        {4, false, 10, 1, 14, false},    {90, false, 11, 1, 100, true},   {0, false, -1, 0, 0, false},
        {0, false, INT32_MAX, 1, 100, true}, {60, false, INT32_MIN, 1, 0, false}, {0, false, INT32_MAX, 2, 100, true},
        {30, false, 5, 7, 30, false},  // unknown origin: nothing moves
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << (c.absolute ? " Seek(" : " SeekFrom(") << c.offset
                                        << ", " << c.origin << ")");
        MemoryStream m(100);
        // The first seek happens before the capture begins, so only the call under test can add a
        // log line.
        m.stream->Seek(c.from);
        LogCapture log;
        // Offsets at the int32 limits saturate instead of wrapping. For example, INT32_MAX from
        // the current place gives 100 with the flag, and INT32_MIN from 60 gives 0.
        const int32_t result = c.absolute ? m.stream->Seek(c.offset) : m.stream->SeekFrom(c.offset, c.origin);
        const bool logged = !log.Lines().empty();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(m.stream->Eof() != 0, c.eof);
        // Whenever the flag is up, Pos reports -1 rather than the clamped place.
        EXPECT_EQ(m.stream->Pos(), c.eof ? -1 : c.result);
        // Only Seek to 100 or beyond stays silent. Every SeekFrom logs, including one that lands
        // on the size.
        EXPECT_EQ(logged, !(c.absolute && c.offset >= 100));
    }
}

TEST(cmem, SeekFromToTheSizeReadsNothingAndThenRaisesTheFlag) {
    MemoryStream m(100);
    // SeekFrom to exactly the size leaves the flag down and Pos at 100, unlike Seek(100). The flag
    // rises only when the following read finds nothing.
    m.stream->SeekFrom(0, 2);
    EXPECT_EQ(m.stream->Pos(), 100);
    uint8_t byte = 0;
    EXPECT_EQ(m.stream->Read(&byte, 1), 0);
    EXPECT_NE(m.stream->Eof(), 0);
}

}  // namespace
