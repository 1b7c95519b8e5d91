// Typed reads and ReadString, the same over both stream kinds.
#include "IStreamMixStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "TestSupport.h"

namespace {

struct StreamDeleter {
    void operator()(IStreamMixStream* stream) const { StreamMix_CloseStream(stream); }
};
using StreamPtr = std::unique_ptr<IStreamMixStream, StreamDeleter>;

// Opens a stream of the parameter's kind over `bytes`.
class TypedReads : public testing::TestWithParam<int32_t> {
protected:
    StreamPtr Open(std::vector<uint8_t> bytes) {
        bytes_ = std::move(bytes);
        if (GetParam() == IStreamMixStream::kMemory)
            return StreamPtr(StreamMix_OpenMemoryStream(bytes_.data(), static_cast<int32_t>(bytes_.size())));
        const std::string path = dir_.file("stream.bin");
        testsupport::WriteFileBytes(path, bytes_);
        return StreamPtr(StreamMix_OpenFileStream(path.c_str()));
    }

private:
    testsupport::TempDir dir_;
    std::vector<uint8_t> bytes_;
};

TEST_P(TypedReads, DecodeLittleEndianValuesInOrder) {
    const float f = -1.5f;
    const double d = 1234.0625;
    std::vector<uint8_t> bytes = {0x12, 0x34, 0x12, 0x34, 0xFE, 0xFF, 0xFF, 0xFF,
                                  0x01, 0x02, 0x03, 0x84, 0xAA, 0xBB, 0xCC, 0xDD, 0x9C};
    uint8_t raw[12];
    std::memcpy(raw, &f, 4);
    std::memcpy(raw + 4, &d, 8);
    bytes.insert(bytes.end(), raw, raw + 12);
    auto stream = Open(bytes);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->type, GetParam());

    EXPECT_EQ(stream->ReadShort(), 0x3412);
    EXPECT_EQ(stream->ReadShortBE(), 0x1234);
    EXPECT_EQ(stream->ReadInt(), -2);
    // Eight bytes consumed; the low half of the little-endian value returned.
    EXPECT_EQ(stream->ReadLong(), static_cast<int32_t>(0x84030201u));
    EXPECT_EQ(stream->ReadByte(), 0x9C);
    EXPECT_EQ(stream->ReadFloat(), f);
    EXPECT_EQ(stream->ReadDouble(), d);
    EXPECT_FALSE(stream->LastReadWasShort());
    EXPECT_EQ(stream->Size(), 29);
    // A memory stream raises its end flag with the last byte; a file only
    // when a read finds nothing more.
    EXPECT_EQ(stream->Pos(), GetParam() == IStreamMixStream::kMemory ? -1 : 29);
}

TEST_P(TypedReads, ReadStringStopsAtTheFirstZeroButConsumesTheCount) {
    auto stream = Open({'a', 'b', 0, 'd', 'R', 'I', 'F', 'F', 'x'});
    EXPECT_EQ(stream->ReadString(4), "ab");
    EXPECT_EQ(stream->Pos(), 4);
    EXPECT_EQ(stream->ReadString(4), "RIFF");
    EXPECT_FALSE(stream->LastReadWasShort());
    EXPECT_EQ(stream->ReadString(0), "");
    EXPECT_EQ(stream->Pos(), 8);
}

// A value cut by the end of the stream must never pass for a tag or a size:
// ids come back short, numbers come back 0, and the short flag is set.
TEST_P(TypedReads, ValuesCutByTheEndAreNeverUsable) {
    for (size_t have = 0; have < 4; ++have) {
        SCOPED_TRACE(have);
        const std::vector<uint8_t> data = {'d', 'a', 't', 'a'};
        {
            auto stream = Open(std::vector<uint8_t>(data.begin(), data.begin() + have));
            const std::string id = stream->ReadString(4);
            EXPECT_EQ(id, std::string("data", have));
            EXPECT_NE(id, "data");
            EXPECT_TRUE(stream->LastReadWasShort());
            EXPECT_NE(stream->Eof(), 0);
        }
        {
            auto stream = Open(std::vector<uint8_t>(have, 0x7F));
            EXPECT_EQ(stream->ReadInt(), 0);
            EXPECT_TRUE(stream->LastReadWasShort());
            EXPECT_NE(stream->Eof(), 0);
        }
    }
    auto stream = Open({1, 2, 3, 4, 5});
    EXPECT_EQ(stream->ReadShort(), 0x0201);
    EXPECT_EQ(stream->ReadShort(), 0x0403);
    EXPECT_EQ(stream->ReadShort(), 0);  // one byte left: consumed, not used
    EXPECT_TRUE(stream->LastReadWasShort());
    EXPECT_EQ(stream->ReadLong(), 0);
    EXPECT_EQ(stream->ReadDouble(), 0.0);
    EXPECT_TRUE(stream->LastReadWasShort());
}

// A count read from a file (a chunk size, say) must not turn into an
// allocation of that size: only what the stream holds is read.
TEST_P(TypedReads, ReadStringOfAHugeCountReadsWhatIsLeft) {
    auto stream = Open({'x', 'y', 'z'});
    stream->ReadByte();
    EXPECT_EQ(stream->ReadString(INT32_MAX), "yz");
    EXPECT_TRUE(stream->LastReadWasShort());
    EXPECT_NE(stream->Eof(), 0);
    EXPECT_EQ(stream->ReadString(INT32_MAX), "");
}

INSTANTIATE_TEST_SUITE_P(BothKinds, TypedReads, testing::Values(IStreamMixStream::kFile, IStreamMixStream::kMemory),
                         [](const testing::TestParamInfo<int32_t>& info) {
                             return info.param == IStreamMixStream::kFile ? std::string("File") : std::string("Memory");
                         });

}  // namespace
