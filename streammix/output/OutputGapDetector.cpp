#include "OutputGapDetector.h"

#include <algorithm>

void OutputGapDetector::Reset(int64_t capacityNs, int64_t toleranceNs, int64_t sampleRate) {
    capacityNs_ = capacityNs;
    toleranceNs_ = toleranceNs;
    sampleRate_ = sampleRate > 0 ? sampleRate : 1;
    started_ = false;
    armed_ = false;
    lastStartNs_ = 0;
    queueNs_ = 0;
    pendingNs_ = 0;
    lateTold_ = false;
}

bool OutputGapDetector::BlockStarts(int64_t nowNs) {
    if (capacityNs_ <= 0) return false;
    if (!started_) {
        started_ = true;
        lastStartNs_ = nowNs;
        return false;
    }
    const int64_t left = queueNs_ - (nowNs - lastStartNs_);
    const bool late = armed_ && left < -toleranceNs_ && !lateTold_;
    lateTold_ = false;
    queueNs_ = std::min(capacityNs_, std::max<int64_t>(left, 0) + pendingNs_);
    pendingNs_ = 0;
    armed_ = armed_ || queueNs_ >= capacityNs_;
    lastStartNs_ = nowNs;
    return late;
}

bool OutputGapDetector::BlockEnds(int64_t nowNs, uint32_t frames) {
    if (capacityNs_ <= 0 || !started_) return false;
    pendingNs_ = static_cast<int64_t>(frames) * 1'000'000'000 / sampleRate_;
    lateTold_ = armed_ && queueNs_ - (nowNs - lastStartNs_) < -toleranceNs_;
    return lateTold_;
}
