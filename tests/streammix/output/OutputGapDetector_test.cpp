// The gap detector on scripted callback times: the cadence of a sound server
// that takes blocks unevenly is no gap; a write that waited leaves the queue
// full; a stall longer than the queue, inside a callback or between two, is
// one gap, told once with how long the queue was empty; a stream whose queue
// has not filled yet plays nothing, so cannot gap.

#include "OutputGapDetector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

constexpr int64_t kMs = 1'000'000;
constexpr uint32_t kBlock = 1024;  // 23.2 ms at 44,100 Hz
constexpr int64_t kQueueMs = 45;   // the most the queue holds
constexpr int64_t kToleranceMs = 5;

// One callback: how long the stream waited since the previous one ended (a
// write blocked while the queue was full, or a stall), then how long it mixed.
struct Callback {
    double waitMs;
    double mixMs;
};

// The callbacks told late, by BlockStarts (of the block before) or
// BlockEnds (of their own), as {index, ms the queue had been empty}.
std::vector<std::pair<int, int64_t>> LateCallbacks(const std::vector<Callback>& script, int64_t queueMs = kQueueMs) {
    OutputGapDetector detector;
    detector.Reset(queueMs * kMs, kToleranceMs * kMs, 44100);
    std::vector<std::pair<int, int64_t>> late;
    int64_t now = 1000 * kMs;
    for (int i = 0; i < static_cast<int>(script.size()); ++i) {
        now += static_cast<int64_t>(script[i].waitMs * kMs);
        const int64_t before = detector.BlockStarts(now);
        now += static_cast<int64_t>(script[i].mixMs * kMs);
        const int64_t own = detector.BlockEnds(now, kBlock);
        if (before != 0 || own != 0) late.emplace_back(i, (before + own + kMs / 2) / kMs);
    }
    return late;
}

// A stream on PulseAudio's null sink, which takes 20 ms (882 frames) at a
// time: the first two blocks are taken at once (the server fills a new
// stream's queue before it plays), then a write waits until the block fits
// in the queue the stream keeps, so writes come 20 ms apart, and every few
// blocks 40 ms.
std::vector<Callback> Steady(int callbacks) {
    constexpr double kMixMs = 0.1;
    const double capacity = kQueueMs * 44.1;  // frames
    double queued = 0.0, now = 0.0, nextTick = 20.0, mixed = 0.0;
    std::vector<Callback> script;
    for (int i = 0; i < callbacks; ++i) {
        script.push_back({now - mixed, kMixMs});  // starts once the write before is done
        mixed = now += kMixMs;
        for (;;) {
            for (; nextTick <= now; nextTick += 20.0) queued = queued > 882.0 ? queued - 882.0 : 0.0;
            if (i < 2 || queued + kBlock <= capacity) break;
            now = nextTick;
        }
        queued += kBlock;
    }
    return script;
}

std::vector<Callback> Then(std::vector<Callback> script, const std::vector<Callback>& more) {
    script.insert(script.end(), more.begin(), more.end());
    return script;
}

TEST(OutputGapDetector, TellsEachStallLongerThanTheQueueOnce) {
    struct Case {
        const char* name;
        std::vector<Callback> script;
        std::vector<std::pair<int, int64_t>> late;
    };
    // Each write of the steady cadence waits for room, so each callback
    // starts with the queue full: a stall is a gap once it passes the queue
    // by more than the tolerance.
    const std::vector<Case> cases = {
        {"the uneven cadence of a sink that keeps up", Steady(400), {}},
        {"a mix that stalls for less than the queue", Then(Steady(100), {{19.9, 44.0}, {0.0, 0.1}, {0.0, 0.1}}), {}},
        // The block comes 15 ms after the queue ran dry: told at its end, not again.
        {"a mix that stalls past the queue", Then(Steady(100), {{19.9, 60.0}, {0.0, 0.1}, {0.0, 0.1}}), {{100, 15}}},
        // A write that waited long returned once its block fitted: the queue
        // is full then, not drained by the wait.
        {"a mix that stalls after a long wait for room", Then(Steady(100), {{40.0, 0.1}, {0.0, 44.0}}), {}},
        // Woken 70 ms after the write before returned: that block came 25 ms late.
        {"a stall between two callbacks", Then(Steady(100), {{0.1, 0.1}, {70.0, 0.1}, {0.0, 0.1}}), {{101, 25}}},
        {"two stalls with the queue refilled between",
         Then(Then(Steady(100), {{19.9, 80.0}}), Then(Steady(50), {{19.9, 80.0}})), {{100, 35}, {151, 35}}},
        {"a slow start before the queue first filled", {{0.0, 0.1}, {100.0, 0.1}, {0.0, 0.1}, {0.0, 0.1}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LateCallbacks(c.script), c.late);
    }
}

// A stream of 6 buffers (139 ms) whose server keeps 90 ms of it queued: the
// first fill takes 3 blocks at once and waits on the fourth, so the queue
// holds less than 4 blocks (92.9 ms), and a stall of 110 ms is a gap. A
// write held up for 3 ms in the fill is no wait for room.
TEST(OutputGapDetector, TheFirstFillMeasuresTheQueue) {
    const std::vector<Callback> steady(20, Callback{23.1, 0.1});
    const std::vector<Callback> stall = {{19.9, 110.0}, {0.0, 0.1}};
    using Fill = std::vector<Callback>;
    struct Case {
        const char* name;
        std::vector<Callback> script;
        std::vector<std::pair<int, int64_t>> late;
    };
    const std::vector<Case> cases = {
        // (The first callback's write is the first that goes in.)
        {"three blocks in at once",
         Then(Then(Fill{{0.0, 0.1}, {0.0, 0.1}, {0.0, 0.1}, {0.0, 0.1}, {17.0, 0.1}}, steady), stall), {{25, 17}}},
        {"a write held up in the fill",
         Then(Then(Fill{{0.0, 0.1}, {3.0, 0.1}, {0.0, 0.1}, {0.0, 0.1}, {0.0, 0.1}, {17.0, 0.1}}, steady), stall),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LateCallbacks(c.script, 139), c.late);
    }
}

TEST(OutputGapDetector, WithoutAQueueToModelItTellsNothing) {
    EXPECT_TRUE(LateCallbacks(Then(Steady(100), {{19.9, 500.0}, {500.0, 0.1}}), 0).empty());
}

TEST(OutputGapDetector, ResetForgetsTheStreamBefore) {
    OutputGapDetector detector;
    detector.Reset(kQueueMs * kMs, kToleranceMs * kMs, 44100);
    int64_t now = 0;
    for (int i = 0; i < 10; ++i, now += 23 * kMs) {
        detector.BlockStarts(now);
        detector.BlockEnds(now, kBlock);
    }
    // A new stream whose first callback comes long after the old stream's last.
    detector.Reset(kQueueMs * kMs, kToleranceMs * kMs, 44100);
    now += 500 * kMs;
    EXPECT_EQ(detector.BlockStarts(now), 0);
    EXPECT_EQ(detector.BlockEnds(now + kMs, kBlock), 0);
}

}  // namespace
