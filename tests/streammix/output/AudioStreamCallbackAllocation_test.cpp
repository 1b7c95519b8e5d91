// The audio callback allocates nothing while the driver streams, nor while a
// gap makes the stream grow: every operator new made under the output's
// callback, on whichever audio thread runs it (each stream has its own), is
// counted, while the growth thread's reopening, which allocates, is not.

#include <gtest/gtest.h>
#include <unwind.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>

#include "CountingNew.h"
#include "PlayingChannel.h"
#include "RtAudioDriver.h"
#include "SoundServer.h"
#include "TestSupport.h"

namespace {

using testsupport::Within;

using allocationcount::allocations;
using allocationcount::counting;

// The entry address of a non-virtual member function (its pointer to member
// holds it first, in the Itanium C++ ABI).
template <typename Member>
const void* EntryOf(Member member) {
    const void* entry = nullptr;
    static_assert(sizeof member >= sizeof entry);
    std::memcpy(&entry, &member, sizeof entry);
    return entry;
}

// True when a frame of this thread's stack is in the output's callback
// (AudioStreamCallback may hand over to RtAudioOutput::Callback by a jump,
// leaving no frame of its own). Walks the stack without allocating.
bool UnderTheCallback() {
    struct Search {
        const void* entries[2];
        bool found;
    };
    Search search{{reinterpret_cast<const void*>(&AudioStreamCallback), EntryOf(&RtAudioOutput::Callback)}, false};
    _Unwind_Backtrace(
        [](_Unwind_Context* context, void* arg) {
            auto* s = static_cast<Search*>(arg);
            const void* entry = _Unwind_FindEnclosingFunction(reinterpret_cast<void*>(_Unwind_GetIP(context)));
            if (entry == s->entries[0] || entry == s->entries[1]) {
                s->found = true;
                return _URC_END_OF_STACK;
            }
            return _URC_NO_REASON;
        },
        &search);
    return search.found;
}

using testsupport::Sleep;


}  // namespace

TEST(AudioStreamCallbackAllocation, NeitherStreamingNorGrowingAllocatesOnTheAudioThread) {
    ASSERT_TRUE(soundserver::ServerAnswers()) << soundserver::NoServerHelp();
    UnderTheCallback();  // the unwinder sets itself up before anything is counted
    allocationcount::countedWhere = &UnderTheCallback;

    PlayingChannel sine(Sine(440.0, 0.5f, 44100));
    RtAudioDriver driver;
    driver.SetStartBuffers(3);
    ASSERT_EQ(driver.Startup(), 1);
    Sleep(300);

    // The count sees an allocation made under the callback, and only that.
    counting = true;
    const int32_t fills = sine.music->fills;
    sine.music->allocateInNextFill = true;
    EXPECT_TRUE(Within(5, [&] { return sine.music->fills > fills + 1; }));
    delete new int(0);  // the main thread's are not counted
    counting = false;
    ASSERT_EQ(allocations.exchange(0), 1);

    // Some 20 buffers, then a stall of twice the stream's 69.7 ms makes it
    // grow: the stream that gapped keeps its block back, the new one plays it
    // and mixes on.
    counting = true;
    Sleep(500);
    sine.music->holdNextFillMs = 140;
    const bool grew = Within(5, [&] { return driver.StreamBuffers() == 6; });
    const int32_t fillsAfterGrowth = sine.music->fills;
    Sleep(500);
    counting = false;
    EXPECT_TRUE(grew) << "the stream grew while the count was on";
    EXPECT_GT(sine.music->fills, fillsAfterGrowth + 10) << "the grown stream mixed while the count was on";
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(driver.Shutdown(), 1);
    allocationcount::countedWhere = nullptr;
}
