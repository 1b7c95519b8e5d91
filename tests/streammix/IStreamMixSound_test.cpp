/*
 * Tests the in-memory sound made by StreamMix_CreateSound: its fill, seek and creation. Each test
 * wraps a separate heap block in Sound, sets the sound's fields directly, and checks what
 * FillBuffer delivers, where the position ends and whether the status drops to 0. RunFillCases
 * runs table rows, each on a fresh Sound with status 1. Most rows use a 4000-byte block of 1000
 * stereo 16-bit frames. The later tests push positions, loop points and rates outside their ranges
 * and require every fill to stay within the request and the block.
 */
#include "IStreamMixSound.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "TestSupport.h"

using testsupport::LogCapture;
using Bytes = std::vector<uint8_t>;

namespace {

// A 16-bit stereo sound over a block of exactly `size` bytes (a separate heap
// block, so that AddressSanitizer sees any read outside it), the bytes
// numbered 0, 1, ... 250, 0, ...
class Sound {
public:
    // Each byte holds its offset mod 251, so the bytes delivered can be compared with Ranges over
    // block offsets.
    explicit Sound(int32_t size = 4000, int32_t flags = 0) : block_(new uint8_t[static_cast<size_t>(size)]) {
        for (int32_t i = 0; i < size; ++i) block_[static_cast<size_t>(i)] = static_cast<uint8_t>(i % 251);
        sound_ = StreamMix_CreateSound(2, 16, 44100, size, block_.get(), flags);
    }
    // StreamMix_DeleteSound frees the sound object. It does not free the block, which block_ owns.
    ~Sound() { StreamMix_DeleteSound(sound_); }
    IStreamMixSound* operator->() const { return sound_; }
    IStreamMixSound* get() const { return sound_; }

    // One fill; checks that nothing past the result was written.
    Bytes Fill(int32_t bytes) {
        // The 8 spare bytes beyond the request, and every byte past the returned count, are filled
        // with 0xEE. Any change to them counts as an overrun.
        Bytes out(static_cast<size_t>(bytes) + 8, 0xEE);
        const int32_t got = sound_->FillBuffer(out.data(), bytes);
        EXPECT_GE(got, 0);
        EXPECT_LE(got, bytes);
        for (size_t i = static_cast<size_t>(std::max(got, 0)); i < out.size(); ++i)
            if (out[i] != 0xEE) {
                ADD_FAILURE() << "byte " << i << " written beyond the " << got << " delivered";
                break;
            }
        // The result is cut to the delivered count, clamped to [0, bytes] so a bad return cannot
        // resize the vector outside the request.
        out.resize(static_cast<size_t>(std::clamp(got, 0, bytes)));
        return out;
    }

private:
    std::unique_ptr<uint8_t[]> block_;
    IStreamMixSound* sound_;
};

// The block's bytes over [from, to) ranges, in order.
Bytes Ranges(std::initializer_list<std::pair<int32_t, int32_t>> ranges) {
    Bytes out;
    for (const auto& [from, to] : ranges)
        for (int32_t i = from; i < to; ++i) out.push_back(static_cast<uint8_t>(i % 251));
    return out;
}

struct FillCase {
    const char* name;
    int32_t loopMode, loopStart, loopLength;
    double rate;
    int32_t position, request;
    Bytes delivered;
    int32_t positionAfter, statusAfter;
};

// Each case gets a fresh Sound of `size` bytes. status = 1 makes it play, since a new sound starts
// with status 0.
void RunFillCases(const std::vector<FillCase>& cases, int32_t size = 4000) {
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        Sound s(size);
        s->status = 1;
        s->loopMode = c.loopMode;
        s->loopStart = c.loopStart;
        s->loopLength = c.loopLength;
        s->playRate = c.rate;
        s->position = c.position;
        EXPECT_EQ(s.Fill(c.request), c.delivered);
        EXPECT_EQ(s->position, c.positionAfter);
        EXPECT_EQ(s->status, c.statusAfter);
    }
}

// 4,000 bytes (1,000 frames) played forward, held and with loop points.
TEST(IStreamMixSound, FillsFromTheBlockAndWraps) {
    // Loop points are bytes, and the loop ends at loopStart + loopLength. In "loop points", 400 +
    // 800 ends the loop at 1200: from 1000 the fill gives 200 bytes, then 312 from 400, leaving
    // the position at 712. A sound that ends without looping resets its position to 0 and its
    // status to 0. A sound already past the end keeps its position. Rate 0 still delivers bytes
    // but leaves the position where it was, except when it wraps.
    RunFillCases({
        {"end, not looping", 0, 0, 4000, 1.0, 3000, 1024, Ranges({{3000, 4000}}), 0, 0},
        {"last byte in a full request", 0, 0, 4000, 1.0, 2976, 1024, Ranges({{2976, 4000}}), 0, 0},
        {"inside", 0, 0, 4000, 1.0, 100, 1024, Ranges({{100, 1124}}), 1124, 1},
        {"loop over the block", 1, 0, 4000, 1.0, 3000, 1024, Ranges({{3000, 4000}, {0, 24}}), 24, 1},
        {"loop points", 1, 400, 800, 1.0, 1000, 512, Ranges({{1000, 1200}, {400, 712}}), 712, 1},
        {"request ending on the loop end", 1, 400, 800, 1.0, 1000, 200, Ranges({{1000, 1200}}), 400, 1},
        {"before the loop start", 1, 400, 800, 1.0, 100, 1200, Ranges({{100, 1200}, {400, 500}}), 500, 1},
        {"many turns of a short loop", 1, 400, 8, 1.0, 404, 20, Ranges({{404, 408}, {400, 408}, {400, 408}}), 400, 1},
        {"loop mode 2 ignores loop points", 2, 400, 800, 1.0, 1000, 512, Ranges({{1000, 1512}}), 1512, 1},
        {"loop mode 2 wraps at the block end", 2, 400, 800, 1.0, 3800, 512, Ranges({{3800, 4000}, {0, 312}}), 312, 1},
        {"rate 0 holds", 0, 0, 4000, 0.0, 1000, 512, Ranges({{1000, 1512}}), 1000, 1},
        {"rate 0 wraps at the loop end", 1, 400, 800, 0.0, 1000, 512, Ranges({{1000, 1200}, {400, 712}}), 400, 1},
        {"rate 0 ends at the block end", 0, 0, 4000, 0.0, 3800, 512, Ranges({{3800, 4000}}), 0, 0},
        {"past the end, not looping", 0, 0, 4000, 1.0, 4100, 512, {}, 4100, 0},
        {"past the end, looping", 1, 400, 800, 1.0, 4100, 512, Ranges({{400, 912}}), 912, 1},
        {"at the end, not looping", 0, 0, 4000, 1.0, 4000, 512, {}, 0, 0},
    });
}

// With a negative rate, each fill delivers the bytes just before the position and moves the
// position back by that many.
TEST(IStreamMixSound, BackwardPlayDeliversTheBytesBeforeThePosition) {
    Sound s;
    s->status = 1;
    s->playRate = -1.0;
    s->position = 2048;
    EXPECT_EQ(s.Fill(1024), Ranges({{1024, 2048}}));
    EXPECT_EQ(s->position, 1024);
    EXPECT_EQ(s.Fill(1024), Ranges({{0, 1024}}));
    EXPECT_EQ(s->position, 0);
    EXPECT_EQ(s->status, 1);
    // Nothing is left before the start: the sound ends.
    EXPECT_EQ(s.Fill(1024), Bytes{});
    EXPECT_EQ(s->status, 0);
    EXPECT_EQ(s->position, 0);
}

// The cases the plain steps would read outside the block or never finish.
TEST(IStreamMixSound, UnsafeSettingsStayInsideTheBlock) {
    // Out-of-range positions and loop points are clamped into the block before filling. A negative
    // position acts as 0. Going backward from 9000 starts at the block end. A loop start below 0
    // acts as 0, but the loop end stays at -100 + 300 = 200. A loop end past the block is cut to
    // 4000. An empty or negative loop, or a start past the block, loops the whole block. Going
    // backward, the delivered span ends at the starting position, so the part after a wrap comes
    // first in the buffer.
    RunFillCases({
        {"backward past the start", 0, 0, 4000, -1.0, 1000, 1024, Ranges({{0, 1000}}), 0, 1},
        {"backward from past the end", 0, 0, 4000, -1.0, 9000, 1024, Ranges({{2976, 4000}}), 2976, 1},
        {"backward wrap over the block", 2, 0, 0, -1.0, 1000, 1024, Ranges({{3976, 4000}, {0, 1000}}), 3976, 1},
        {"backward wrap at the loop start", 1, 400, 800, -1.0, 600, 512, Ranges({{888, 1200}, {400, 600}}), 888, 1},
        {"backward from outside the loop", 1, 400, 800, -1.0, 3000, 512, Ranges({{688, 1200}}), 688, 1},
        {"backward many turns", 1, 400, 8, -1.0, 404, 20, Ranges({{400, 408}, {400, 408}, {400, 404}}), 400, 1},
        {"negative position", 0, 0, 4000, 1.0, -500, 512, Ranges({{0, 512}}), 512, 1},
        {"most negative position", 1, 400, 800, 1.0, INT32_MIN, 512, Ranges({{0, 512}}), 512, 1},
        {"position INT32_MAX", 1, 400, 800, 1.0, INT32_MAX, 512, Ranges({{400, 912}}), 912, 1},
        {"loop end past the block", 1, 3000, 5000, 1.0, 3800, 512, Ranges({{3800, 4000}, {3000, 3312}}), 3312, 1},
        {"loop start past the block", 1, 5000, 100, 1.0, 3800, 512, Ranges({{3800, 4000}, {0, 312}}), 312, 1},
        {"loop start below 0", 1, -100, 300, 1.0, 150, 100, Ranges({{150, 200}, {0, 50}}), 50, 1},
        {"loop sum past 32 bits", 1, INT32_MAX, INT32_MAX, 1.0, 3900, 200, Ranges({{3900, 4000}, {0, 100}}), 100, 1},
        {"position past the loop end", 1, 400, 800, 1.0, 2000, 512, Ranges({{400, 912}}), 912, 1},
        {"empty loop", 1, 400, 0, 1.0, 3800, 512, Ranges({{3800, 4000}, {0, 312}}), 312, 1},
        {"negative loop", 1, 400, -100, 1.0, 3800, 512, Ranges({{3800, 4000}, {0, 312}}), 312, 1},
        {"held on an empty loop", 1, 400, 0, 0.0, 3800, 512, Ranges({{3800, 4000}, {0, 312}}), 0, 1},
    });
    // With a 0-byte block, even a looping sound delivers nothing, and it stops instead of wrapping
    // forever.
    RunFillCases({{"empty looping sound", 1, 0, 0, 1.0, 0, 512, {}, 0, 0},
                  {"empty sound backward", 1, 0, 0, -1.0, 0, 512, {}, 0, 0}},
                 0);
}

// Every combination of odd settings, filled several times in a row: each call
// ends, returns at most the request and (under AddressSanitizer) reads only
// the block.
TEST(IStreamMixSound, AnySettingsEveryCallEndsInsideTheBlock) {
    // Positions, starts and lengths include each 32-bit end and the values just around the block
    // and loop edges.
    const int32_t positions[] = {INT32_MIN, -5000, -1, 0, 1, 399, 1199, 1200, 3999, 4000, 4001, INT32_MAX};
    const int32_t starts[] = {INT32_MIN, -100, 0, 400, 3999, 4000, 5000, INT32_MAX};
    const int32_t lengths[] = {INT32_MIN, -1, 0, 1, 800, 4000, INT32_MAX};
    // Each size keeps one Sound, so every fill starts from the state the previous combination
    // left.
    for (int32_t size : {0, 1, 4000}) {
        Sound s(size);
        for (int32_t mode : {0, 1, 2})
            for (double rate : {-1.0, 0.0, 1.0})
                for (int32_t position : positions)
                    for (int32_t start : starts)
                        for (int32_t loopLength : lengths)
                            for (int32_t request : {1, 512, 9000}) {
                                s->loopMode = mode;
                                s->playRate = rate;
                                s->position = position;
                                s->loopStart = start;
                                s->loopLength = loopLength;
                                // Three fills in a row also cover the state each odd setting
                                // leaves behind.
                                for (int call = 0; call < 3; ++call) {
                                    Bytes out(static_cast<size_t>(request));
                                    const int32_t got = s->FillBuffer(out.data(), request);
                                    ASSERT_GE(got, 0);
                                    ASSERT_LE(got, request);
                                }
                            }
    }
}

TEST(IStreamMixSound, SeekIsInFramesWhateverTheUnit) {
    for (int32_t unit : {0, 1, 2, 9}) {
        Sound s;
        // Seek reads its value as frames for every unit and returns the new byte position: 1000
        // frames * 4 = 4000.
        EXPECT_EQ(s->Seek(1000, unit), 4000);
        EXPECT_EQ(s->position, 4000);
        EXPECT_EQ(s->Seek(250, unit), 1000);
    }
    {
        Sound s;
        s->status = 1;
        // 1001 frames is 4004 bytes, past the 4000-byte end. A sound that is not looping resets to
        // position 0, returns 0 and stops.
        EXPECT_EQ(s->Seek(1001, 0), 0);
        EXPECT_EQ(s->status, 0);
        EXPECT_EQ(s.Fill(512), Bytes{});
        // A negative seek gives position 0.
        EXPECT_EQ(s->Seek(-7, 1), 0);
        EXPECT_EQ(s->position, 0);
        // INT32_MAX frames times 4 does not fit in 32 bits. The seek still ends at 0 with the
        // sound stopped.
        EXPECT_EQ(s->Seek(INT32_MAX, 1), 0);  // no overflow on the way
        EXPECT_EQ(s->status, 0);
    }
    {
        // Flags of 1 make the sound loop, so a seek past the end goes to the loop start instead of
        // stopping.
        Sound s(4000, 1);
        s->loopStart = 400;
        EXPECT_EQ(s->Seek(1001, 0), 400);
        EXPECT_EQ(s->position, 400);
    }
}

TEST(IStreamMixSound, CreateKeepsTheCallersBlockAndFlags) {
    const uint8_t block[4000] = {};
    LogCapture log;
    // Creation logs one line with the byte count, keeps the caller's block pointer rather than a
    // copy, and maps flags of 1 to loop mode 1 and flags of 2 to loop mode 0.
    IStreamMixSound* sound = StreamMix_CreateSound(2, 16, 22050, 4000, block, 1);
    IStreamMixSound* other = StreamMix_CreateSound(1, 8, 8000, 10, block, 2);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"StreamMix: StreamMix_CreateSound 4000",
                                                     "StreamMix: StreamMix_CreateSound 10"}));
    EXPECT_EQ(sound->data, block);
    EXPECT_EQ(sound->loopMode, 1);
    EXPECT_EQ(sound->status, 0);
    EXPECT_EQ(sound->GetRefCount(), 0);
    EXPECT_EQ(sound->seekable, 0);
    EXPECT_EQ(sound->GetLength(1), 1000);
    EXPECT_EQ(sound->GetSampleRate(), 22050);
    EXPECT_EQ(sound->destroyFunction, &FreeStreamMixSound);
    EXPECT_EQ(other->loopMode, 0);
    EXPECT_EQ(other->GetChannels(), 1);

    LogCapture destroyed;
    sound->Retain();
    // The sound was retained once, so this Release drops the count to 0 and destroys it through
    // FreeStreamMixSound. It must not be deleted again.
    sound->Release();  // the last reference destroys it
    StreamMix_DeleteSound(other);
    StreamMix_DeleteSound(nullptr);
    FreeStreamMixSound(nullptr);
    // Only the two real sounds log a destructor line. The calls with nullptr log nothing.
    EXPECT_EQ(destroyed.Lines(), (std::vector<std::string>{"StreamMix: ~IStreamMixSound", "StreamMix: ~IStreamMixSound"}));
}

}  // namespace
