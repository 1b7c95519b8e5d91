#pragma once

#include <QPointer>
#include <QTimer>

#include <cstdint>

#include "Object.h"

// A periodic timer that posts TimerTick events, with itself as source, from
// the main thread's message handling (WaitEvent, PollSystem). Ticks that the
// application has not taken yet merge into one queued event. The timer runs
// until its last Ref goes.
class TTimer;
Ref<TTimer> CreateTimer(double hertz);

class TTimer : public Object {
public:
    explicit TTimer(int32_t periodMs);
    ~TTimer() override;
    int32_t PeriodMs() const { return periodMs_; }

    static constexpr int32_t kMaxTimers = 16;

private:
    friend Ref<TTimer> CreateTimer(double hertz);
    const int32_t periodMs_;
    QPointer<QTimer> timer_;
};

// A timer of trunc(1000 / hertz) ms, at least 1 ms and at most 2^31 - 1 ms
// (about 24.8 days). Null for a rate that is
// not a positive number, or when kMaxTimers timers already exist.
Ref<TTimer> CreateTimer(double hertz);
