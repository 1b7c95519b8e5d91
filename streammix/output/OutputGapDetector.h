#pragma once

#include <cstdint>

// Tells, from the times of an output stream's callbacks alone, when the
// queue ahead of the device ran dry: for backends whose stream reports no
// underflow of its own. Arithmetic on a few integers, for the audio thread.
//
// The model: every callback's block joins the queue when the callback
// returns (the backend writes it then, and its write blocks while the queue
// is full); the queue drains in real time and holds at most `capacityNs`.
// At each callback start, the queue left since the previous start is the
// queue then, less the time that passed; below zero (by more than
// `toleranceNs`) the previous block came too late and the device played
// silence. At each callback end, the same test tells whether the block
// about to be written comes too late (the next start then tells no more of
// that gap). Checks start once the model's queue has been full once: a stream
// plays nothing before its queue fills.
//
// A long wait inside a blocked write passes for draining too, so
// `capacityNs` must be what the queue holds right after such a write
// (what the backend keeps queued), and `toleranceNs` covers how unevenly
// the backend takes blocks.
//
// Threads: one stream's callbacks, in order (its audio thread); Reset before
// the stream starts.
class OutputGapDetector {
public:
    // Forgets every callback. A capacity of 0 or less turns the checks off.
    void Reset(int64_t capacityNs, int64_t toleranceNs, int64_t sampleRate);

    // A callback starts at `nowNs` (a monotonic clock). True when the block
    // of the callback before came too late.
    bool BlockStarts(int64_t nowNs);
    // The callback that started last ends at `nowNs`, handing over `frames`
    // frames. True when they come too late.
    bool BlockEnds(int64_t nowNs, uint32_t frames);

private:
    int64_t capacityNs_ = 0;
    int64_t toleranceNs_ = 0;
    int64_t sampleRate_ = 1;
    bool started_ = false;   // a callback has started since Reset
    bool armed_ = false;     // the queue has been full once
    int64_t lastStartNs_ = 0;
    int64_t queueNs_ = 0;    // the queue at lastStartNs_
    int64_t pendingNs_ = 0;  // the block handed over by the last callback to end
    bool lateTold_ = false;  // BlockEnds told of the gap the next start would find
};
