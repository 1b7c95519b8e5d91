#include "cfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <numeric>
#include <vector>

#include "TestSupport.h"

using testsupport::TempDir;

namespace {

struct FileStream {
    explicit FileStream(int32_t size) : bytes(static_cast<size_t>(size)) {
        std::iota(bytes.begin(), bytes.end(), uint8_t{0});
        testsupport::WriteFileBytes(dir.file("f.bin"), bytes);
        stream = StreamMix_OpenFileStream(dir.file("f.bin").c_str());
    }
    ~FileStream() { StreamMix_CloseStream(stream); }
    TempDir dir;
    std::vector<uint8_t> bytes;
    IStreamMixStream* stream;
};

TEST(cfile, OpensARegularFileAtItsStart) {
    FileStream f(10);
    ASSERT_NE(f.stream, nullptr);
    EXPECT_EQ(f.stream->type, IStreamMixStream::kFile);
    EXPECT_EQ(f.stream->Size(), 10);
    EXPECT_EQ(f.stream->Pos(), 0);
    EXPECT_EQ(f.stream->Eof(), 0);
    EXPECT_NE(static_cast<cfile*>(f.stream)->file, nullptr);
}

// The indicator rises only when a read finds nothing more, and holds Read
// at 0 until a seek clears it.
TEST(cfile, EndOfFileIndicatorFollowsTheReads) {
    FileStream f(10);
    uint8_t buffer[16] = {};
    EXPECT_EQ(f.stream->Read(buffer, 10), 10);
    EXPECT_EQ(f.stream->Eof(), 0);
    EXPECT_EQ(f.stream->Pos(), 10);
    EXPECT_EQ(f.stream->Read(buffer, 4), 0);
    EXPECT_NE(f.stream->Eof(), 0);
    EXPECT_EQ(f.stream->Pos(), -1);

    // Seek back, but a set indicator is cleared only by the seek itself.
    EXPECT_EQ(f.stream->Seek(0), 0);
    EXPECT_EQ(f.stream->Eof(), 0);
    EXPECT_EQ(f.stream->Read(buffer, 16), 10);  // short read raises it at once
    EXPECT_NE(f.stream->Eof(), 0);
    EXPECT_EQ(f.stream->Read(buffer, 16), 0);
    EXPECT_EQ(f.stream->SeekFrom(-3, 2), 7);
    EXPECT_EQ(f.stream->Read(buffer, 2), 2);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(f.stream->SeekFrom(-4, 1), 5);
    EXPECT_EQ(f.stream->Read(buffer, 0), 0);
    EXPECT_EQ(f.stream->Pos(), 5);
}

TEST(cfile, SeeksPastTheEndAreAllowedAndReadNothing) {
    FileStream f(10);
    EXPECT_EQ(f.stream->Seek(25), 25);
    EXPECT_EQ(f.stream->Pos(), 25);
    uint8_t buffer[4];
    EXPECT_EQ(f.stream->Read(buffer, 4), 0);
    EXPECT_NE(f.stream->Eof(), 0);
    // Offsets beyond 32 bits are reported as INT32_MAX, never as garbage.
    f.stream->Seek(INT32_MAX);
    EXPECT_EQ(f.stream->SeekFrom(INT32_MAX, 1), INT32_MAX);
    EXPECT_EQ(f.stream->Pos(), INT32_MAX);
    // A seek before the start is refused by the platform: nothing moves.
    f.stream->Seek(4);
    EXPECT_EQ(f.stream->Seek(-1), 4);
}

// Paths that are no stream: nothing is opened and nothing blocks.
TEST(cfile, RefusesWhatIsNotARegularFile) {
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string paths[] = {dir.file("missing.wav"), dir.path(), fifo, ""};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(StreamMix_OpenFileStream(path.c_str()), nullptr);
    }
    EXPECT_EQ(StreamMix_OpenFileStream(nullptr), nullptr);
}

// Sizes are signed 32-bit: a source of 2 GiB or more is refused rather than
// given a size that wraps. The files are sparse, so they cost no disk space.
TEST(cfile, RefusesSourcesOf2GiBOrMore) {
    TempDir dir;
    const std::string big = dir.file("big"), largest = dir.file("largest");
    testsupport::WriteFileBytes(big, {});
    testsupport::WriteFileBytes(largest, {});
    ASSERT_EQ(truncate(big.c_str(), off_t{1} << 31), 0);
    ASSERT_EQ(truncate(largest.c_str(), (off_t{1} << 31) - 1), 0);
    EXPECT_EQ(StreamMix_OpenFileStream(big.c_str()), nullptr);
    IStreamMixStream* stream = StreamMix_OpenFileStream(largest.c_str());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Size(), INT32_MAX);
    EXPECT_EQ(stream->SeekFrom(-1, 2), INT32_MAX - 1);
    EXPECT_EQ(stream->ReadByte(), 0);
    EXPECT_FALSE(stream->LastReadWasShort());
    StreamMix_CloseStream(stream);
}

}  // namespace
