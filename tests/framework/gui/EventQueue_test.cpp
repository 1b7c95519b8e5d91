/*
 * Tests the event queue and the calls that wait on it. It covers the merging and capacity rules of
 * EventQueue, how WaitEvent makes the oldest event current for EventID, EventSource and EventData,
 * and the events that gadgets, a Qt quit and timers post. It also checks timer periods and limits,
 * and that waiting sleeps rather than polls. The fixture empties the main queue and replaces the
 * current event, so no test sees what an earlier one left behind.
 */
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPushButton>
#include <QSlider>

#include <vector>

#include "GuiModule.h"
#include "HeadlessHome.h"
#include "TEvent.h"
#include "TGadget.h"
#include "TString.h"
#include "TTimer.h"

namespace {

class EventQueueTest : public testing::Test {
protected:
    void SetUp() override {
        InitGuiDriverModule();
        PollSystem();
        // Drains whatever earlier tests left queued, after PollSystem has turned pending platform
        // messages into events.
        while (MainEventQueue().Take()) {
        }
        // The current event holds its source (a timer of an earlier test).
        PostEvent(AppTerminate);
        WaitEvent();
    }
};

// The ids must keep these exact numbers.
TEST(EventQueue, IdsHaveThePlatformsValues) {
    EXPECT_EQ(AppTerminate, 259);
    EXPECT_EQ(TimerTick, 2049);
    EXPECT_EQ(GadgetAction, 8193);
    EXPECT_EQ(WindowClose, 16387);
}

TEST(EventQueue, TicksAndActionsOfOneSourceMergeOtherEventsQueue) {
    const Ref<Object> timer = NewString("timer"), otherTimer = NewString("other timer");
    const Ref<Object> slider = NewString("slider"), window = NewString("window");
    EventQueue queue;
    struct Post {
        int32_t id;
        Ref<Object> source;
        int32_t data;
    };
    // Example: 9 posts queue as 7 events. The second tick from `timer` merges into the first;
    // slider action 7 replaces 3 in the first slider event's place; other sources and repeated
    // WindowClose or AppTerminate events each queue.
    const Post posts[] = {
        {TimerTick, timer, 0},      {GadgetAction, slider, 3}, {TimerTick, timer, 0},
        {TimerTick, otherTimer, 0}, {GadgetAction, slider, 7}, {WindowClose, window, 0},
        {WindowClose, window, 0},   {AppTerminate, nullptr, 0}, {AppTerminate, nullptr, 0},
    };
    for (const Post& p : posts) EXPECT_TRUE(queue.Post(p.id, p.source, p.data));

    struct Expected {
        int32_t id;
        Ref<Object> source;
        int32_t data;
    };
    const std::vector<Expected> expected = {
        {TimerTick, timer, 0},     {GadgetAction, slider, 7},  {TimerTick, otherTimer, 0},
        {WindowClose, window, 0},  {WindowClose, window, 0},   {AppTerminate, nullptr, 0},
        {AppTerminate, nullptr, 0},
    };
    ASSERT_EQ(queue.Count(), static_cast<int32_t>(expected.size()));
    for (const Expected& e : expected) {
        const Ref<TEvent> event = queue.Take();
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->id, e.id);
        EXPECT_EQ(event->source, e.source);
        EXPECT_EQ(event->data, e.data) << "id " << e.id;
    }
    // An empty queue gives null rather than blocking.
    EXPECT_EQ(queue.Take(), nullptr);
}

TEST(EventQueue, HoldsTwoHundredFiftySixEventsAndDropsNewOnes) {
    EventQueue queue;
    std::vector<Ref<Object>> sources;
    for (int i = 0; i < 300; ++i) {
        sources.push_back(NewString(std::to_string(i)));
        // Post reports false once full: posts 0 to 255 are accepted and 256 to 299 are dropped.
        EXPECT_EQ(queue.Post(GadgetAction, sources.back(), i), i < EventQueue::kCapacity) << i;
    }
    EXPECT_EQ(queue.Count(), EventQueue::kCapacity);
    // A full queue still merges into a queued event.
    EXPECT_TRUE(queue.Post(GadgetAction, sources[0], 1000));
    // The merged event keeps its place at the front and takes the new data.
    EXPECT_EQ(queue.Take()->data, 1000);
    for (int i = 1; i < EventQueue::kCapacity; ++i) ASSERT_EQ(queue.Take()->source, sources[i]);
    EXPECT_EQ(queue.Count(), 0);
}

TEST_F(EventQueueTest, WaitEventMakesTheOldestCurrent) {
    const Ref<Object> first = NewString("first"), second = NewString("second");
    PostEvent(WindowClose, first);
    PostEvent(GadgetAction, second, 12);
    // WaitEvent returns the id and makes the event current; the accessors below read that current
    // event.
    EXPECT_EQ(WaitEvent(), WindowClose);
    EXPECT_EQ(EventID(), WindowClose);
    EXPECT_EQ(EventSource(), first);
    EXPECT_EQ(WaitEvent(), GadgetAction);
    EXPECT_EQ(CurrentEvent()->source, second);
    EXPECT_EQ(EventData(), 12);
}

TEST_F(EventQueueTest, GadgetsPostTheirEvents) {
    const Ref<TGadget> window = CreateWindow("events", 10, 10, 300, 200, nullptr, kWindowTitled);
    const Ref<TGadget> button = CreateButton("press", 10, 10, 80, 24, window, kButtonPush);
    const Ref<TGadget> slider = CreateSlider(10, 50, 200, 30, window, kSliderTrackBar);
    SetSliderRange(slider, 0, 19);
    SetSliderValue(slider, 19);
    PollSystem();
    // Only user actions post events: setting the range and value from code leaves the queue empty.
    EXPECT_EQ(MainEventQueue().Count(), 0) << "setting a slider posts nothing";

    static_cast<QPushButton*>(button->Widget())->click();
    EXPECT_EQ(WaitEvent(), GadgetAction);
    EXPECT_EQ(EventSource(), button);

    static_cast<QSlider*>(slider->Widget())->triggerAction(QSlider::SliderSingleStepSub);
    EXPECT_EQ(WaitEvent(), GadgetAction);
    EXPECT_EQ(EventSource(), slider);
    // One step down from 19 gives the new value, 18, as the event's data.
    EXPECT_EQ(EventData(), 18);

    window->Widget()->close();
    EXPECT_EQ(WaitEvent(), WindowClose);
    EXPECT_EQ(EventSource(), window);
    EXPECT_TRUE(window->Widget()->isVisible()) << "the application decides what a close box does";

    // Qt's Quit on the application becomes AppTerminate with no source.
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
    EXPECT_EQ(WaitEvent(), AppTerminate);
    EXPECT_EQ(EventSource(), nullptr);
    FreeGadget(window);
}

TEST_F(EventQueueTest, TimersTickWithThemselvesAsSource) {
    struct Case {
        double hertz;
        int32_t period;
    };
    // Period is milliseconds per tick, rounded down and kept within 1 and the int32 maximum. 60 Hz
    // gives 16.67 ms, so 16; 5000 Hz gives 0.2 ms, raised to 1; 1e-9 Hz is capped.
    for (const Case& c : {Case{60.0, 16}, Case{1.0, 1000}, Case{3.0, 333}, Case{5000.0, 1},
                          Case{1e-9, 2147483647}}) {
        const Ref<TTimer> timer = CreateTimer(c.hertz);
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->PeriodMs(), c.period) << c.hertz << " Hz";
    }
    EXPECT_EQ(CreateTimer(0.0), nullptr);
    EXPECT_EQ(CreateTimer(-60.0), nullptr);

    const Ref<TTimer> fast = CreateTimer(100.0);
    const Ref<TTimer> slow = CreateTimer(60.0);
    int fastTicks = 0, slowTicks = 0;
    // Every event here must be a tick; the loop ends once the 100 Hz timer has ticked 3 times and
    // the 60 Hz one at least once.
    while (fastTicks < 3 || slowTicks < 1) {
        ASSERT_EQ(WaitEvent(), TimerTick);
        if (EventSource() == fast) ++fastTicks;
        if (EventSource() == slow) ++slowTicks;
    }
}

TEST_F(EventQueueTest, WaitEventSleepsUntilAnEventComes) {
    // Each time the platform's message handling wakes up counts once: a wait
    // that polled instead of sleeping would count thousands per tick.
    int wakeUps = 0;
    // The dispatcher's awake signal fires each time message handling wakes up.
    const QMetaObject::Connection counting = QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&] { ++wakeUps; });
    const Ref<TTimer> timer = CreateTimer(20.0);
    for (int tick = 0; tick < 3; ++tick) {
        ASSERT_EQ(WaitEvent(), TimerTick);
        EXPECT_EQ(EventSource(), timer);
    }
    QObject::disconnect(counting);
    // Three ticks at 20 Hz take about 150 ms; fewer than 30 wake-ups means WaitEvent slept between
    // them.
    EXPECT_LT(wakeUps, 30);
}

TEST_F(EventQueueTest, ThereAreAtMostSixteenTimers) {
    std::vector<Ref<TTimer>> timers;
    for (int i = 0; i < TTimer::kMaxTimers; ++i) {
        timers.push_back(CreateTimer(1.0));
        ASSERT_NE(timers.back(), nullptr) << "timer " << i;
    }
    EXPECT_EQ(CreateTimer(1.0), nullptr);
    // Dropping the last reference frees that timer's place.
    timers.pop_back();
    EXPECT_NE(CreateTimer(1.0), nullptr) << "a dropped timer frees its place";
}

}  // namespace
