#include "WavPlayer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

#include "TestSupport.h"
#include "WavBytes.h"

// The replacement below pairs malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

using namespace wavbytes;
using testsupport::LogCapture;
using Lines = std::vector<std::string>;

// The largest single allocation since the last reset: the loader must never
// allocate what a size field claims.
static std::atomic<size_t> largestAllocation{0};

void* operator new(size_t size) {
    size_t seen = largestAllocation.load(std::memory_order_relaxed);
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

// Loads WAV bytes through a file or a memory stream. A rejected stream stays
// with the caller, so the fixture closes it.
class WavSource {
public:
    WavSource(Bytes bytes, int32_t kind) : bytes_(std::move(bytes)) {
        if (kind == IStreamMixStream::kMemory) {
            stream_ = StreamMix_OpenMemoryStream(bytes_.data(), static_cast<int32_t>(bytes_.size()));
        } else {
            testsupport::WriteFileBytes(path(), bytes_);
            stream_ = StreamMix_OpenFileStream(path().c_str());
        }
    }
    ~WavSource() {
        if (player_ != nullptr) FreeWavPlayer(player_);
        else StreamMix_CloseStream(stream_);
    }

    // Runs the loader; returns its log lines without the memory stream's "CMEM SEEK".
    Lines Load() {
        LogCapture log;
        player_ = static_cast<WavPlayer*>(StreamMix_WavLoader(stream_));
        Lines lines = log.Lines();
        lines.erase(std::remove(lines.begin(), lines.end(), "StreamMix: CMEM SEEK"), lines.end());
        return lines;
    }

    WavPlayer* player() const { return player_; }
    IStreamMixStream* stream() const { return stream_; }
    // Hands the player (and with it the stream) to the caller.
    WavPlayer* Detach() {
        stream_ = nullptr;
        return std::exchange(player_, nullptr);
    }
    std::string path() const { return dir_.file("t.wav"); }

private:
    testsupport::TempDir dir_;
    Bytes bytes_;
    IStreamMixStream* stream_ = nullptr;
    WavPlayer* player_ = nullptr;
};

// Everything the player delivers before it ends (capped, so a fault cannot hang the test).
Bytes Drain(IStreamMixMusic* music, int32_t request = 4096) {
    Bytes out;
    uint8_t buffer[65536];
    for (int i = 0; i < 1000 && music->status != 0; ++i) {
        const int32_t got = music->FillBuffer(buffer, request);
        out.insert(out.end(), buffer, buffer + got);
    }
    return out;
}

Lines Accepted(int32_t samples, int32_t channels, int32_t rate, int32_t start) {
    return {"StreamMix: Wav Loader...", "StreamMix: Wav accepted! samples=" + std::to_string(samples),
            "StreamMix: channels=" + std::to_string(channels), "StreamMix: freq=" + std::to_string(rate),
            "StreamMix: start@=" + std::to_string(start)};
}
const Lines kNotWav = {"StreamMix: Wav Loader...", "StreamMix: Wav rejected", "StreamMix: ~WavPlayer"};
const Lines kCompressed = {"StreamMix: Wav Loader...", "StreamMix: Wav rejected - compression not supported",
                           "StreamMix: ~WavPlayer"};
const Lines kNoData = {"StreamMix: Wav Loader...", "StreamMix: ~WavPlayer"};

struct Shape {
    const char* name;
    Bytes file;
    Lines lines;
    Bytes delivered;  // for an accepted file: every byte it plays
};

std::vector<Shape> HeaderShapes() {
    const Bytes pcm = Ramp(40);
    const Chunk list{"LIST", Ramp(26, 100)};
    const Bytes plain = Riff({Fmt(1, 2, 44100, 16), Data(pcm)});
    const Bytes fmt16 = FormatBody(1, 2, 44100, 16);
    const Bytes fmt17 = FormatBody(1, 2, 44100, 16, 1);
    return {
        {"plain 44-byte header", plain, Accepted(40, 2, 44100, 44), pcm},
        {"format chunk of 18", Riff({Fmt(1, 2, 44100, 16, 2), Data(pcm)}), Accepted(40, 2, 44100, 46), pcm},
        {"format chunk of 40", Riff({Fmt(1, 1, 48000, 16, 24), Data(pcm)}), Accepted(40, 1, 48000, 68), pcm},
        {"odd format chunk", Riff({{"fmt ", fmt17}, Data(pcm)}), Accepted(40, 2, 44100, 46), pcm},
        {"LIST before data", Riff({Fmt(1, 2, 22050, 8), list, Data(pcm)}), Accepted(40, 2, 22050, 78), pcm},
        {"odd-size chunk and its pad byte", Riff({Fmt(1, 2, 44100, 16), {"junk", Ramp(3)}, Data(pcm)}),
         Accepted(40, 2, 44100, 56), pcm},
        {"chunk after the data", Riff({Fmt(1, 2, 44100, 16), Data(pcm), list}), Accepted(40, 2, 44100, 44), pcm},
        {"data claims more than the file", Riff({Fmt(1, 2, 44100, 16), Data(pcm, 1000)}),
         Accepted(1000, 2, 44100, 44), pcm},
        {"data of 2^31 bytes or more", Riff({Fmt(1, 2, 44100, 16), Data(pcm, 0xFFFFFFF0)}),
         Accepted(40, 2, 44100, 44), pcm},
        {"data size not whole frames", Riff({Fmt(1, 2, 44100, 16), Data(Ramp(43))}), Accepted(43, 2, 44100, 44),
         Ramp(40)},
        {"empty data at the end", Riff({Fmt(1, 1, 8000, 8), Data({})}), Accepted(0, 1, 8000, 44), {}},
        {"24-bit mono", Riff({Fmt(1, 1, 96000, 24), Data(Ramp(30))}), Accepted(30, 1, 96000, 44), Ramp(30)},
        {"format chunk not first", Riff({list, Fmt(1, 2, 44100, 16), Data(pcm)}), kNotWav, {}},
        {"not RIFF", [&] { Bytes b = plain; b[0] = 'X'; return b; }(), kNotWav, {}},
        {"not WAVE", [&] { Bytes b = plain; b[11] = 'X'; return b; }(), kNotWav, {}},
        {"format tag 3", Riff({Fmt(3, 2, 44100, 32), Data(pcm)}), kCompressed, {}},
        {"format tag 0xFFFE", Riff({Fmt(0xFFFE, 2, 44100, 16, 24), Data(pcm)}), kCompressed, {}},
        {"format chunk shorter than 16", Riff({{"fmt ", Bytes(fmt16.begin(), fmt16.begin() + 14)}, Data(pcm)}),
         kNotWav, {}},
        {"4-bit samples: no bytes per frame", Riff({Fmt(1, 2, 44100, 4), Data(pcm)}), kNotWav, {}},
        {"no channels", Riff({Fmt(1, 0, 44100, 16), Data(pcm)}), kNotWav, {}},
        {"sample rate 0", Riff({Fmt(1, 2, 0, 16), Data(pcm)}), kNotWav, {}},
        {"negative sample rate", Riff({Fmt(1, 2, 0x80000000u, 16), Data(pcm)}), kNotWav, {}},
        {"negative bits", Riff({Fmt(1, 2, 44100, 0xFFF0), Data(pcm)}), kNotWav, {}},
        {"no data chunk", Riff({Fmt(1, 2, 44100, 16), list}), kNoData, {}},
        {"empty stream", {}, kNotWav, {}},
        {"truncated in the ids", Bytes(plain.begin(), plain.begin() + 10), kNotWav, {}},
        {"truncated in the format fields", Bytes(plain.begin(), plain.begin() + 30), kNoData, {}},
        {"truncated in the format size", Bytes(plain.begin(), plain.begin() + 18), kNoData, {}},
        {"truncated in the data id", Bytes(plain.begin(), plain.begin() + 38), kNoData, {}},
        {"truncated in the data size", Bytes(plain.begin(), plain.begin() + 42), kNoData, {}},
        {"chunk size past the end", Riff({Fmt(1, 2, 44100, 16), {"LIST", Ramp(6), 0x7FFFFFF0}, Data(pcm)}),
         kNoData, {}},
        {"chunk size of 2^31", Riff({Fmt(1, 2, 44100, 16), {"LIST", Ramp(6), 0x80000000}, Data(pcm)}), kNoData, {}},
        {"chunk size of 2^32-1", Riff({Fmt(1, 2, 44100, 16), {"LIST", Ramp(6), 0xFFFFFFFF}, Data(pcm)}), kNoData, {}},
        {"format size of 2^31", Riff({{"fmt ", Fmt(1, 2, 44100, 16).body, 0x80000000}, Data(pcm)}), kNotWav, {}},
    };
}

class WavHeaders : public testing::TestWithParam<int32_t> {};

TEST_P(WavHeaders, EachShapeWritesItsLinesAndPlaysOnlyItsData) {
    for (const Shape& shape : HeaderShapes()) {
        SCOPED_TRACE(shape.name);
        WavSource source(shape.file, GetParam());
        largestAllocation = 0;
        EXPECT_EQ(source.Load(), shape.lines);
        EXPECT_LT(largestAllocation.load(), 64u * 1024u);
        if (shape.lines.size() != 5) {
            // Rejected: the stream is still open and usable for the next loader.
            EXPECT_EQ(source.player(), nullptr);
            EXPECT_EQ(source.stream()->Seek(0), 0);
            uint8_t head[4] = {};
            const int32_t got = source.stream()->Read(head, 4);
            EXPECT_EQ(Bytes(head, head + got), Bytes(shape.file.begin(), shape.file.begin() + std::min<size_t>(4, shape.file.size())));
            continue;
        }
        EXPECT_NE(source.player(), nullptr);
        if (source.player() == nullptr) continue;  // the other shapes still run
        WavPlayer& p = *source.player();
        EXPECT_EQ(p.stream, source.stream());
        EXPECT_EQ(p.refCount, 0);
        EXPECT_EQ(p.status, 1);
        EXPECT_EQ(p.seekable, 1);
        EXPECT_EQ(p.position, 0);
        EXPECT_EQ(p.destroyFunction, &FreeWavPlayer);
        EXPECT_EQ(Drain(&p), shape.delivered);
        EXPECT_EQ(p.position, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(BothKinds, WavHeaders, testing::Values(IStreamMixStream::kFile, IStreamMixStream::kMemory),
                         [](const testing::TestParamInfo<int32_t>& info) {
                             return info.param == IStreamMixStream::kFile ? std::string("File") : std::string("Memory");
                         });

}  // namespace

namespace {

// A 16-bit stereo file of 4,000 data bytes (1,000 frames) with a chunk stored
// after the data, which must never be played.
class WavPlay : public testing::TestWithParam<int32_t> {
protected:
    void SetUp() override {
        source_ = std::make_unique<WavSource>(
            Riff({Fmt(1, 2, 44100, 16), {"LIST", Ramp(10, 200)}, Data(data_), {"id3 ", Bytes(64, 0x55)}}), GetParam());
        source_->Load();
        ASSERT_NE(source_->player(), nullptr);
        EXPECT_EQ(player().dataStart, 62);
    }
    WavPlayer& player() { return *source_->player(); }
    Bytes Fill(int32_t bytes) {
        Bytes out(static_cast<size_t>(std::max(bytes, 0)) + 16, 0xCD);
        const int32_t got = player().FillBuffer(out.data(), bytes);
        EXPECT_TRUE(std::all_of(out.begin() + std::max(got, 0), out.end(), [](uint8_t b) { return b == 0xCD; }));
        out.resize(static_cast<size_t>(std::max(got, 0)));
        return out;
    }
    Bytes DataRange(size_t from, size_t to) const { return Bytes(data_.begin() + from, data_.begin() + to); }

    const Bytes data_ = Ramp(4000, 7);
    std::unique_ptr<WavSource> source_;
};

TEST_P(WavPlay, NothingIsReadForZeroBytesOrWhileStopped) {
    const int32_t before = player().stream->Pos();
    EXPECT_EQ(Fill(0).size(), 0u);
    EXPECT_EQ(Fill(-8).size(), 0u);
    player().status = 0;
    EXPECT_EQ(Fill(1024).size(), 0u);
    EXPECT_EQ(player().stream->Pos(), before);
    EXPECT_EQ(player().position, 0);
}

TEST_P(WavPlay, TheEndOfTheDataEndsOrLoopsTheFill) {
    // 600 bytes left, 1,024 asked for.
    player().Seek(850, 1);
    EXPECT_EQ(Fill(1024), DataRange(3400, 4000));
    EXPECT_EQ(player().status, 0);
    EXPECT_EQ(player().position, 0);

    // Looping: the last 424 bytes come from the start of the data.
    player().Seek(850, 1);
    player().loopMode = 1;
    Bytes expected = DataRange(3400, 4000);
    const Bytes head = DataRange(0, 424);
    expected.insert(expected.end(), head.begin(), head.end());
    EXPECT_EQ(Fill(1024), expected);
    EXPECT_EQ(player().status, 1);
    EXPECT_EQ(player().position, 424);

    // A request that ends exactly at the end of the data reports the end at once.
    player().loopMode = 0;
    player().Seek(900, 1);
    EXPECT_EQ(Fill(400), DataRange(3600, 4000));
    EXPECT_EQ(player().status, 0);
    EXPECT_EQ(player().position, 0);

    // After the end, a seek to frame 0 plays from the first byte again.
    player().Seek(0, 1);
    EXPECT_EQ(player().status, 1);
    EXPECT_EQ(Fill(4000), data_);
}

// Requests are cut down to whole frames, so the frames that follow stay
// aligned; a request below one frame delivers nothing and ends nothing.
TEST_P(WavPlay, RequestsDeliverWholeFramesOnly) {
    EXPECT_EQ(Fill(3).size(), 0u);
    EXPECT_EQ(player().status, 1);
    EXPECT_EQ(Fill(1023), DataRange(0, 1020));
    EXPECT_EQ(Fill(6), DataRange(1020, 1024));
    EXPECT_EQ(player().position, 1024);

    player().loopMode = 1;
    player().Seek(999, 1);
    Bytes expected = DataRange(3996, 4000);
    const Bytes head = DataRange(0, 4);
    expected.insert(expected.end(), head.begin(), head.end());
    EXPECT_EQ(Fill(11), expected);
}

// A request larger than the data wraps as often as it needs, and the chunk
// after the data never sneaks in; length stays the chunk's size.
TEST_P(WavPlay, LoopingWrapsToDataStartOnly) {
    player().loopMode = 1;
    Bytes expected;
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), data_.begin(), data_.end());
    expected.insert(expected.end(), data_.begin(), data_.begin() + 500);
    EXPECT_EQ(Fill(12500), expected);
    EXPECT_EQ(player().position, 500);
    EXPECT_EQ(player().length, 4000);
    EXPECT_EQ(player().GetLength(1), 1000);
}

TEST_P(WavPlay, SeekCutsBytesToWholeFramesAndStaysInTheData) {
    struct Case {
        int32_t target, unit;
        int32_t position;  // bytes into the data
    } cases[] = {
        {1001, 0, 1000}, {1003, 0, 1000}, {250, 1, 1000}, {5, 2, 0},       {999, 1, 3996},
        {1000, 1, 4000}, {5000, 1, 4000}, {-3, 1, 0},     {-4000, 0, 0},   {INT32_MAX, 1, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Seek(" << c.target << ", " << c.unit << ")");
        player().status = 0;
        LogCapture log;
        const int32_t reached = player().Seek(c.target, c.unit);
        const Lines lines = log.Lines();
        EXPECT_EQ(reached, 62 + c.position);
        EXPECT_EQ(player().position, c.position);
        EXPECT_EQ(player().status, 1);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "StreamMix: Wav seek to:" + std::to_string(62 + c.position)),
                  lines.end());
        EXPECT_EQ(Fill(8), DataRange(std::min(c.position, 4000), std::min(c.position + 8, 4000)));
    }
}

INSTANTIATE_TEST_SUITE_P(BothKinds, WavPlay, testing::Values(IStreamMixStream::kFile, IStreamMixStream::kMemory),
                         [](const testing::TestParamInfo<int32_t>& info) {
                             return info.param == IStreamMixStream::kFile ? std::string("File") : std::string("Memory");
                         });

// A looping player that can get nothing from its data must end the fill
// instead of rewinding forever.
TEST(WavPlayer, LoopingOverNothingEndsTheFill) {
    for (int32_t kind : {IStreamMixStream::kFile, IStreamMixStream::kMemory}) {
        SCOPED_TRACE(kind);
        WavSource source(Riff({Fmt(1, 2, 44100, 16), Data({}), {"LIST", Ramp(20)}}), kind);
        source.Load();
        ASSERT_NE(source.player(), nullptr);
        source.player()->loopMode = 1;
        uint8_t buffer[1024];
        EXPECT_EQ(source.player()->FillBuffer(buffer, 1024), 0);
        EXPECT_EQ(source.player()->status, 0);
    }

    // The file shrinks under a playing player: once what the stream had
    // buffered is out, the data can no longer be read.
    WavSource source(Riff({Fmt(1, 2, 44100, 16), Data(Ramp(1 << 16))}), IStreamMixStream::kFile);
    source.Load();
    ASSERT_NE(source.player(), nullptr);
    source.player()->loopMode = 1;
    ASSERT_EQ(truncate(source.path().c_str(), 44), 0);
    uint8_t buffer[1024];
    for (int i = 0; i < 100 && source.player()->status != 0; ++i) source.player()->FillBuffer(buffer, 1024);
    EXPECT_EQ(source.player()->status, 0);
}

// The file shrinks to a length inside a frame while it plays: every fill
// still delivers whole frames, the data as stored up to the last whole one.
TEST(WavPlayer, AFileCutInsideAFrameStillFillsWholeFrames) {
    const Bytes data = Ramp(1 << 16);
    WavSource source(Riff({Fmt(1, 2, 44100, 16), Data(data)}), IStreamMixStream::kFile);
    source.Load();
    ASSERT_NE(source.player(), nullptr);
    const size_t keptFrames = 3001;
    ASSERT_EQ(truncate(source.path().c_str(), off_t(44 + keptFrames * 4 + 2)), 0);
    Bytes played;
    uint8_t buffer[1024];
    for (int i = 0; i < 100 && source.player()->status != 0; ++i) {
        const int32_t got = source.player()->FillBuffer(buffer, 1024);
        EXPECT_EQ(got % 4, 0);
        played.insert(played.end(), buffer, buffer + std::max(got, 0));
    }
    EXPECT_EQ(source.player()->status, 0);
    EXPECT_EQ(played, Bytes(data.begin(), data.begin() + keptFrames * 4));
}

TEST(WavPlayer, DestroyingClosesTheStreamAndLogs) {
    WavSource source(Riff({Fmt(1, 2, 44100, 16), Data(Ramp(8))}), IStreamMixStream::kMemory);
    source.Load();
    IStreamMixMusic* music = source.Detach();
    ASSERT_NE(music, nullptr);
    music->Retain();
    LogCapture log;
    music->Release();  // the last holder: destroys the player and its stream
    EXPECT_EQ(log.Lines(), Lines{"StreamMix: ~WavPlayer"});
    FreeWavPlayer(nullptr);
}

}  // namespace
