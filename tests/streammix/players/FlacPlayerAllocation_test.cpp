// Playback allocates nothing: every fill, seek, end of track and loop, with
// the decoder's own allocations counted too. Runs only where no sanitizer
// owns the allocator.

#include <gtest/gtest.h>

#include <vector>

#include "CountingMalloc.h"
#include "FlacFixtures.h"
#include "FlacPlayer.h"
#include "TestSupport.h"

using allocationcount::allocations;
using allocationcount::counting;

namespace {

using namespace flacfixtures;

// Checks that looping fills, seeks in frame and byte units, and a play to the end allocate
// nothing, first over a memory stream and then over a file stream. Counting is switched on only
// after the fixture, loader and buffer have done their allocating, and the counter is checked and
// reset at the end of each pass.
TEST(FlacPlayerAllocation, PlaybackSeeksAndLoopsAllocateNothing) {
    if (!kCountsMalloc) GTEST_SKIP() << "the sanitizer owns malloc";
    testsupport::TempDir dir;
    const Fixture fixture = MakeFixture(dir, "track", 2.0, 2, 16, "");
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "file stream" : "memory stream");
        IStreamMixStream* stream =
            fromFile ? StreamMix_OpenFileStream(fixture.path.c_str())
                     : StreamMix_OpenMemoryStream(fixture.bytes.data(), static_cast<int32_t>(fixture.bytes.size()));
        PlayerRef player(StreamMix_FlacLoader(stream));
        ASSERT_TRUE(player);
        std::vector<uint8_t> buffer(1024);
        const int32_t frames = static_cast<int32_t>(fixture.frames);
        int64_t delivered = 0;

        counting = true;
        player->loopMode = 1;
        // A 1024-byte fill is 256 stereo 16-bit frames; at 2 s of 44.1 kHz, 88,200 frames give
        // 1,722 fills.
        for (int fill = 0; fill < frames * 5 / 256; ++fill)  // two and a half passes
            delivered += player->FillBuffer(buffer.data(), 1024);
        player->Seek(frames / 3, 1);
        player->Seek(4 * 1000, 0);
        player->Seek(frames, 1);
        // The seek to exactly `frames` ends the track, so status must be set back to 1 before the
        // final fills can play.
        player->Seek(-1, 1);
        player->status = 1;
        player->loopMode = 0;
        // 346 fills of 256 frames cover more than the whole track, so play reaches the end and
        // status drops to 0.
        for (int fill = 0; fill < frames / 256 + 2; ++fill) delivered += player->FillBuffer(buffer.data(), 1024);
        counting = false;

        EXPECT_EQ(allocations.exchange(0), 0);
        EXPECT_GT(delivered, int64_t{frames} * 4 * 2);
        EXPECT_EQ(player->status, 0);
    }
}

}  // namespace
