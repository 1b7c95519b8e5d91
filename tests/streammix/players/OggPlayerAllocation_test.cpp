// Playback allocates nothing once the decoder is warm: fills, seeks, the end
// of the track and the loop's restart, with vorbisfile's own allocations
// counted too. Runs only where no sanitizer owns the allocator.

#include <gtest/gtest.h>

#include <vector>

#include "CountingMalloc.h"
#include "OggFixtures.h"
#include "OggPlayer.h"
#include "TestSupport.h"

using allocationcount::allocations;
using allocationcount::counting;

namespace {

TEST(OggPlayerAllocation, WarmPlaybackSeeksAndLoopsAllocateNothing) {
    if (!kCountsMalloc) GTEST_SKIP() << "the sanitizer owns malloc";
    testsupport::TempDir dir;
    const oggtest::OggFile ogg = oggtest::MakeOgg(dir, "track", 44100, 2, 60000, 3);
    for (const bool fromMemory : {true, false}) {
        SCOPED_TRACE(fromMemory ? "memory stream" : "file stream");
        OggPlayer* player = oggtest::Load(ogg, fromMemory);
        ASSERT_NE(player, nullptr);
        player->Retain();
        player->loopMode = 1;
        std::vector<uint8_t> buffer(1024);
        const size_t pass = ogg.reference.size();
        size_t delivered = 0;
        // One whole pass and its restart: vorbisfile sizes its buffers.
        while (delivered < pass + 65536) delivered += size_t(player->FillBuffer(buffer.data(), 1024));

        counting = true;
        while (delivered < 4 * pass) delivered += size_t(player->FillBuffer(buffer.data(), 1024));
        player->Seek(30000, 1);
        player->Seek(70000, 1);  // beyond the end: the track would end there
        player->Seek(-1, 1);     // refused
        player->Seek(4000, 0);   // from the end: the plain seek
        player->loopMode = 0;
        size_t rest = 0;
        while (player->status != 0) rest += size_t(player->FillBuffer(buffer.data(), 1024));
        counting = false;

        EXPECT_EQ(allocations.exchange(0), 0);
        EXPECT_EQ(rest, pass - 4000);
        player->Release();
    }
}

}  // namespace
