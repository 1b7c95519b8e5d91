#include "TTimer.h"

#include <algorithm>
#include <cmath>

#include "GuiModule.h"
#include "Maths.h"
#include "TEvent.h"

namespace {

int32_t liveTimers = 0;

}  // namespace

TTimer::TTimer(int32_t periodMs) : periodMs_(periodMs), timer_(new QTimer()) {
    ++liveTimers;
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(periodMs_);
}

TTimer::~TTimer() {
    --liveTimers;
    // Deleted from the event loop: a timer may be dropped at exit, when Qt's
    // own clean-up must not be reentered.
    if (timer_ != nullptr) {
        timer_->stop();
        timer_->deleteLater();
    }
}

Ref<TTimer> CreateTimer(double hertz) {
    if (!(hertz > 0.0) || !std::isfinite(hertz) || liveTimers >= TTimer::kMaxTimers) return nullptr;
    InitGuiDriverModule();
    auto timer = NewObject<TTimer>(std::max(TruncateToInt(1000.0 / hertz), 1));
    QTimer* qtimer = timer->timer_;
    QObject::connect(qtimer, &QTimer::timeout, [weak = std::weak_ptr<TTimer>(timer)] {
        if (const Ref<TTimer> source = weak.lock()) PostEvent(TimerTick, source, 0);
    });
    qtimer->start();
    return timer;
}
