#include "MemAudioStream.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ChannelMixer.h"
#include "IStreamMixMusic.h"
#include "MemAudioStreamTesting.h"
#include "TestSupport.h"
#include "ThreadObject.h"
#include "ThreadsCannotStart.h"

namespace {

constexpr int32_t kChunk = MemAudioStream::kChunkBytes;

// Processor time the worker thread has used so far, in milliseconds.
double WorkerCpuMilliseconds(MemAudioStream& channel) {
    clockid_t clock;
    timespec now{};
    if (pthread_getcpuclockid(channel.thread->handle, &clock) != 0 || clock_gettime(clock, &now) != 0) return -1e9;
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The test keeps a reference of its own on each music, to look at it after
// the channel is gone.
class MemAudioStreamTest : public testing::Test {
protected:
    memtest::PatternMusic* Music(int32_t total, bool endsInLastFill) {
        music = new memtest::PatternMusic(total, endsInLastFill);
        music->Retain();
        return music;
    }
    // Checks that the channel gave its reference back, and drops the test's.
    void DropMusic() {
        if (music == nullptr) return;
        EXPECT_EQ(music->GetRefCount(), 1) << "the channel gave its reference back";
        music->Release();
        music = nullptr;
    }
    void TearDown() override { DropMusic(); }
    // A channel over a new music of `total` bytes that is held (nothing is
    // filled until the test lets go of music->held), writing into
    // `destination`, sized exactly.
    MemAudioStream* HeldChannel(int32_t total, bool endsInLastFill) {
        Music(total, endsInLastFill)->held = true;
        destination.assign(static_cast<size_t>(total), 0);
        return StreamMix_CreateMemAudioStream(music, destination.data());
    }

    memtest::PatternMusic* music = nullptr;
    std::vector<uint8_t> destination;
};

}  // namespace

TEST_F(MemAudioStreamTest, WritesEveryChunkBackToBackUntilTheMusicEnds) {
    struct Case {
        const char* name;
        int32_t total;
        bool endsInLastFill;
        int32_t room;  // destination bytes: exactly what the music delivers, unless more
        std::vector<int32_t> passes;
    };
    const Case cases[] = {
        {"three passes", 100000, true, 100000, {kChunk, kChunk, 11800}},
        {"one short pass", 30000, true, 30000, {30000}},
        {"one short pass, rest untouched", 30000, true, kChunk, {30000}},
        {"end on a chunk, next fill 0", 2 * kChunk, false, 2 * kChunk, {kChunk, kChunk, 0}},
        {"end reported with a whole chunk", 2 * kChunk, true, 2 * kChunk, {kChunk, kChunk}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Music(c.total, c.endsInLastFill);
        destination.assign(static_cast<size_t>(c.room), 0xA5);
        MemAudioStream* channel = StreamMix_CreateMemAudioStream(music, destination.data());
        ASSERT_NE(channel, nullptr);
        ASSERT_TRUE(memtest::WaitFinished(*channel));
        EXPECT_EQ(music->delivered, c.passes);
        EXPECT_EQ(channel->writePointer, destination.data() + c.total);
        EXPECT_TRUE(memtest::HoldsPattern(destination, c.total));
        EXPECT_TRUE(std::all_of(destination.begin() + c.total, destination.end(), [](uint8_t b) { return b == 0xA5; }));
        EXPECT_EQ(DeleteMemAudioStream(channel), 1);
        DropMusic();
    }
}

// No music, no destination, or no worker thread: no channel, and the music
// is as it was (TearDown checks its references).
TEST_F(MemAudioStreamTest, WhatCannotDecodeMakesNoChannel) {
    uint8_t byte = 0;
    EXPECT_EQ(StreamMix_CreateMemAudioStream(nullptr, &byte), nullptr);
    EXPECT_EQ(StreamMix_CreateMemAudioStream(Music(4, true), nullptr), nullptr);
    {
        testsupport::ThreadsCannotStart noThreads;
        EXPECT_EQ(StreamMix_CreateMemAudioStream(music, &byte), nullptr);
    }
    EXPECT_EQ(music->fills, 0);
    EXPECT_EQ(DeleteMemAudioStream(nullptr), 0);
}

// A paused channel, or one whose music has status 0, writes nothing and its
// worker sleeps; resuming (or the status coming back) finishes the music.
TEST_F(MemAudioStreamTest, AWaitingWorkerUsesNoProcessorAndGoesOnWhenWoken) {
    for (const bool paused : {true, false}) {
        SCOPED_TRACE(paused ? "paused" : "music status 0");
        const int32_t total = 4 * kChunk;
        MemAudioStream* channel = HeldChannel(total, true);
        ASSERT_NE(channel, nullptr);
        if (paused) {
            channel->SetPaused(2);
            music->held = false;
        }
        const double cpuBefore = WorkerCpuMilliseconds(*channel);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the span measured
        const double used = WorkerCpuMilliseconds(*channel) - cpuBefore;
        EXPECT_GE(used, 0.0);
        EXPECT_LT(used, 25.0) << "ms of processor time in 500 ms";
        EXPECT_EQ(channel->Playing(), 1);
        EXPECT_EQ(music->fills, 0);

        if (paused)
            channel->SetPaused(0);
        else
            music->held = false;  // not told: the worker sees it by looking again
        ASSERT_TRUE(memtest::WaitFinished(*channel));
        EXPECT_EQ(channel->writePointer, destination.data() + total);
        EXPECT_TRUE(memtest::HoldsPattern(destination, total));
        EXPECT_EQ(DeleteMemAudioStream(channel), 1);
        DropMusic();
    }
}

TEST_F(MemAudioStreamTest, StopEndsAWaitingWorkerAndLogsEachTime) {
    for (const bool paused : {true, false}) {
        SCOPED_TRACE(paused ? "paused" : "music status 0");
        testsupport::LogCapture log;
        MemAudioStream* channel = HeldChannel(kChunk, true);
        ASSERT_NE(channel, nullptr);
        if (paused) channel->SetPaused(1);
        channel->Stop();
        EXPECT_EQ(channel->Playing(), 0);
        EXPECT_EQ(channel->thread->running, 0);
        channel->Stop();
        EXPECT_EQ(music->fills, 0);
        EXPECT_EQ(music->status, 1) << "Stop leaves the music's status alone";
        EXPECT_EQ(DeleteMemAudioStream(channel), 1);

        std::vector<std::string> lines = log.Lines();
        ASSERT_EQ(lines.size(), 8u);
        EXPECT_EQ(lines[2].rfind("StreamMix: thread priority=", 0), 0u) << lines[2];
        lines[2] = "StreamMix: thread priority=";
        EXPECT_EQ(lines, (std::vector<std::string>{
                             "StreamMix: MemAudioStream create!", "StreamMix: Entered ThreadProc",
                             "StreamMix: thread priority=", "StreamMix: MemAudioStream ThreadProc!",
                             "StreamMix: exiting thread!", "StreamMix: Memory stream stopped!",
                             "StreamMix: Memory stream stopped!", "StreamMix: ~MemAudioStream"}));
        DropMusic();
    }
}

TEST_F(MemAudioStreamTest, ChannelOperationsLeaveTheDecodingAlone) {
    const int32_t total = 2 * kChunk + 400;
    Music(total, true)->held = true;
    music->loopMode = 1;
    destination.assign(static_cast<size_t>(total), 0);
    MemAudioStream* channel = StreamMix_CreateMemAudioStream(music, destination.data());
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(music->loopMode, 0) << "the music ends instead of looping";
    EXPECT_EQ(channel->channels, 2);
    EXPECT_EQ(channel->bits, 16);
    EXPECT_EQ(channel->sampleRate, 44100);

    channel->SetVolume(0.25f);
    channel->SetPan(-1.0f);
    channel->SetDepth(3.0f);
    channel->SetRate(2.0f);
    EXPECT_EQ(channel->Seek(1000, 0), 0);
    channel->SetLoopMode(1);
    channel->SetLoopPoints(10, 20);
    EXPECT_EQ(channel->volume, 1.0f);
    EXPECT_EQ(channel->rate, 1.0f);
    EXPECT_EQ(channel->mixer->gainLeft, 1.0);
    EXPECT_EQ(channel->mixer->gainRight, 1.0);
    EXPECT_EQ(music->playRate, 0.0);
    EXPECT_EQ(music->seeks, 0);
    EXPECT_EQ(channel->GetLoopMode(), 1);
    EXPECT_EQ(music->loopMode, 0);
    for (int32_t unit : {0, 1, 2}) EXPECT_EQ(channel->GetLength(unit), 0) << unit;
    EXPECT_EQ(channel->GetLength(5), 5) << "other units come from the music";
    EXPECT_EQ(channel->IsSeekable(), 1);
    double left = -1, right = -1;
    channel->GetPeaks(left, right);
    EXPECT_EQ(left, 0.0);
    EXPECT_EQ(right, 0.0);
    EXPECT_EQ(channel->GetPosition(0), 0);

    music->held = false;
    ASSERT_TRUE(memtest::WaitFinished(*channel));
    EXPECT_TRUE(memtest::HoldsPattern(destination, total));
    EXPECT_EQ(music->delivered, (std::vector<int32_t>{kChunk, kChunk, 400}));
    EXPECT_EQ(channel->GetPosition(0), 0) << "the music rewound itself at its end";
    EXPECT_EQ(channel->GetPosition(7), 7);
    channel->NoOp();
    EXPECT_EQ(DeleteMemAudioStream(channel), 1);
}

TEST_F(MemAudioStreamTest, PositionCountsTheBytesDecodedSoFar) {
    const int32_t total = 3 * kChunk;
    MemAudioStream* channel = HeldChannel(total, false);
    ASSERT_NE(channel, nullptr);
    std::promise<void> firstDone;
    std::promise<void> goOn;
    std::shared_future<void> goOnFuture = goOn.get_future().share();
    music->onFill = [&](int32_t call) {
        if (call == 1) {
            firstDone.set_value();
            goOnFuture.wait();
        }
    };
    music->held = false;
    firstDone.get_future().wait();
    EXPECT_EQ(channel->GetPosition(0), kChunk);
    EXPECT_EQ(channel->GetPosition(1), kChunk / 4);
    goOn.set_value();
    ASSERT_TRUE(memtest::WaitFinished(*channel));
    EXPECT_EQ(channel->GetPosition(0), total);
    EXPECT_EQ(DeleteMemAudioStream(channel), 1);
}

// From its own worker (here inside the music's fill) the channel cannot be
// destroyed: that is refused. Stop there finishes it without waiting.
TEST_F(MemAudioStreamTest, ItsOwnWorkerCannotDestroyIt) {
    const int32_t total = 3 * kChunk;
    MemAudioStream* channel = HeldChannel(total, true);
    ASSERT_NE(channel, nullptr);
    int32_t deleted = -1;
    music->onFill = [&](int32_t) {
        deleted = DeleteMemAudioStream(channel);
        channel->Stop();
    };
    music->held = false;
    ASSERT_TRUE(memtest::WaitFinished(*channel));
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(music->fills, 1) << "the pass in progress ends, then the worker";
    EXPECT_EQ(channel->writePointer, destination.data() + kChunk);
    EXPECT_EQ(DeleteMemAudioStream(channel), 1);
}

// A resume that lands while the music reports its end in a whole chunk must
// not hide that end: a music that rewinds at its end would be decoded again,
// past the memory the caller sized for it.
TEST_F(MemAudioStreamTest, AResumeDuringTheLastFillKeepsItsEnd) {
    const int32_t total = 2 * kChunk;
    MemAudioStream* channel = HeldChannel(total, true);
    ASSERT_NE(channel, nullptr);
    std::thread resumer;
    music->onFill = [&](int32_t call) {
        if (call != 2) return;
        std::packaged_task<void()> resume([channel] { channel->SetPaused(0); });
        std::future<void> resumed = resume.get_future();
        resumer = std::thread(std::move(resume));
        // The resume waits for this fill; give it time to land if it would not.
        resumed.wait_for(std::chrono::milliseconds(200));
    };
    music->held = false;
    ASSERT_TRUE(memtest::WaitFinished(*channel));
    resumer.join();
    EXPECT_EQ(music->delivered, (std::vector<int32_t>{kChunk, kChunk}));
    EXPECT_EQ(channel->writePointer, destination.data() + total);
    EXPECT_EQ(DeleteMemAudioStream(channel), 1);
}
