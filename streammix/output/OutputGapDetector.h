#pragma once

#include <cstdint>

// Tells, from the times of an output stream's callbacks alone, when the
// queue ahead of the device ran dry: for backends whose stream reports no
// underflow of its own and whose writes block while the queue is full.
// Arithmetic on a few integers, for the audio thread.
//
// The model: every callback's block joins the queue when the callback
// returns (the backend writes it then); the queue drains in real time and
// holds at most `capacityNs`. A write that waited for room (the next
// callback starts more than kWriteWaitNs after the one before ended)
// returned as soon as its block fitted: the queue is taken as full then,
// the most it can be. A write that did not wait adds its block to what was
// left. The stream's first writes measure the queue: they go in at once
// until it is full, so the queue holds less than what went in before the
// first write that waited (more than kFillWaitNs), plus that write's block;
// the capacity is lowered to that where it is less. At each callback start,
// the queue left since the previous start is the queue then, less the time
// that passed; below zero (by more than `toleranceNs`) the previous block
// came too late and the device played silence. At each callback end, the same test tells whether the block
// about to be written comes too late (the next start then tells no more of
// that gap). Checks start once the queue has been full once: a stream plays
// nothing before its queue fills.
//
// The queue is never taken as lower than it can be, so a gap is told only
// where the device really ran dry, given `capacityNs` is the most the queue
// holds right after a write and `toleranceNs` covers how late the backend
// may take its blocks. (A thread held up right after a write passes for a
// write that waited: that may hide a gap, never make one up.)
//
// Threads: one stream's callbacks, in order (its audio thread); Reset before
// the stream starts.
class OutputGapDetector {
public:
    // Copying a block into a queue with room takes microseconds: a write
    // that took longer waited for room. (A write held up otherwise passes for
    // one that waited, which takes the queue as fuller than it may be.)
    static constexpr int64_t kWriteWaitNs = 1'000'000;
    // A write of the first fill counts as the one that did not fit only when
    // it waited longer than this, so that a write held up for a moment does
    // not lower the capacity (one that waited less still raises the measure,
    // which keeps it on the safe side).
    static constexpr int64_t kFillWaitNs = 5'000'000;

    // Forgets every callback. A capacity of 0 or less turns the checks off.
    void Reset(int64_t capacityNs, int64_t toleranceNs, int64_t sampleRate);

    // The most the queue is taken to hold, in ns: the capacity given to
    // Reset, or less once the first fill measured it.
    int64_t CapacityNs() const { return capacityNs_; }

    // A callback starts at `nowNs` (a monotonic clock). When the block of
    // the callback before came too late (by more than the tolerance), how
    // long the queue had been empty by now, in ns; else 0.
    int64_t BlockStarts(int64_t nowNs);
    // The callback that started last ends at `nowNs`, handing over `frames`
    // frames. When they come too late, how long the queue has been empty by
    // now, in ns; else 0.
    int64_t BlockEnds(int64_t nowNs, uint32_t frames);

private:
    int64_t capacityNs_ = 0;
    int64_t toleranceNs_ = 0;
    int64_t sampleRate_ = 1;
    bool started_ = false;   // a callback has started since Reset
    bool armed_ = false;     // the queue has been full once
    int64_t filledNs_ = 0;   // what went in at once since the first callback, until armed
    int64_t lastStartNs_ = 0;
    int64_t lastEndNs_ = 0;  // when the last callback ended; 0: it has not
    int64_t queueNs_ = 0;    // the queue at lastStartNs_
    int64_t pendingNs_ = 0;  // the block handed over by the last callback to end
    bool lateTold_ = false;  // BlockEnds told of the gap the next start would find
};
