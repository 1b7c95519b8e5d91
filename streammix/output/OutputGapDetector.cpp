/*
 * Runs the queue model: BlockStarts and BlockEnds update the estimated queue from callback times
 * and return how long it ran dry.
 */
#include "OutputGapDetector.h"

#include <algorithm>

void OutputGapDetector::Reset(int64_t capacityNs, int64_t toleranceNs, int64_t sampleRate) {
    capacityNs_ = capacityNs;
    toleranceNs_ = toleranceNs;
    // A zero or negative rate becomes 1, so BlockEnds never divides by zero.
    sampleRate_ = sampleRate > 0 ? sampleRate : 1;
    started_ = false;
    armed_ = false;
    filledNs_ = 0;
    lastStartNs_ = 0;
    lastEndNs_ = 0;
    queueNs_ = 0;
    pendingNs_ = 0;
    lateTold_ = false;
}

int64_t OutputGapDetector::BlockStarts(int64_t nowNs) {
    if (capacityNs_ <= 0) return 0;
    if (!started_) {
        started_ = true;
        lastStartNs_ = nowNs;
        return 0;
    }
    // Example: the queue was 60 ms at the last start and 75 ms have passed, so left is -15 ms.
    // With a 10 ms tolerance that counts as dry, and 15 ms is told when armed and BlockEnds has
    // not told it already.
    const int64_t left = queueNs_ - (nowNs - lastStartNs_);
    const bool dry = left < -toleranceNs_;
    const int64_t told = armed_ && dry && !lateTold_ ? -left : 0;
    lateTold_ = false;
    const int64_t writeNs = lastEndNs_ != 0 ? nowNs - lastEndNs_ : 0;
    if (!armed_ && !dry) {
        // The first fill: the block that did not fit bounds the queue.
        if (writeNs > kFillWaitNs) capacityNs_ = std::min(capacityNs_, filledNs_ + pendingNs_);
        filledNs_ += pendingNs_;
    }
    const bool waited = writeNs > kWriteWaitNs;
    // After a write that waited, the queue is taken as full. Otherwise it is what was left (never
    // below 0) plus the block just written, capped at the capacity.
    queueNs_ = waited && !dry ? capacityNs_ : std::min(capacityNs_, std::max<int64_t>(left, 0) + pendingNs_);
    pendingNs_ = 0;
    lastEndNs_ = 0;
    armed_ = armed_ || queueNs_ >= capacityNs_;
    lastStartNs_ = nowNs;
    return told;
}

int64_t OutputGapDetector::BlockEnds(int64_t nowNs, uint32_t frames) {
    if (capacityNs_ <= 0 || !started_) return 0;
    pendingNs_ = static_cast<int64_t>(frames) * 1'000'000'000 / sampleRate_;
    lastEndNs_ = nowNs;
    const int64_t left = queueNs_ - (nowNs - lastStartNs_);
    lateTold_ = armed_ && left < -toleranceNs_;
    return lateTold_ ? -left : 0;
}
