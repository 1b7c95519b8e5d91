#pragma once

#include <cstdint>
#include <deque>

#include "Object.h"

// Event ids.
constexpr int32_t AppTerminate = 259;    // the platform asks the application to end; no source
constexpr int32_t TimerTick = 2049;      // source: the timer
constexpr int32_t GadgetAction = 8193;   // source: the gadget; data: a slider's new value
constexpr int32_t WindowClose = 16387;   // source: the window whose close box was used

// One event. Its fields may change while it is queued (see EventQueue::Post),
// never after it has been taken.
class TEvent : public Object {
public:
    TEvent(int32_t id, Ref<Object> source, int32_t data) : id(id), source(std::move(source)), data(data) {}
    int32_t id;
    Ref<Object> source;
    int32_t data;
};

// A first-in, first-out queue of at most kCapacity events. Main thread only.
class EventQueue {
public:
    static constexpr int32_t kCapacity = 256;

    // Queues an event; a TimerTick or GadgetAction equal in id and source to
    // a queued event updates that event's data instead. False when the event
    // was dropped because the queue is full.
    bool Post(int32_t id, const Ref<Object>& source, int32_t data);
    // The oldest event, taken off the queue; Null when empty.
    Ref<TEvent> Take();
    int32_t Count() const { return static_cast<int32_t>(events_.size()); }

private:
    std::deque<Ref<TEvent>> events_;
};

// The application's queue, which the GUI fills.
EventQueue& MainEventQueue();

// Posts to the application's queue; false when the event was dropped.
bool PostEvent(int32_t id, const Ref<Object>& source = nullptr, int32_t data = 0);

// Handles the platform's messages, waiting for them, until the application's
// queue holds an event; makes the oldest the current event and returns its id.
int32_t WaitEvent();

// The event WaitEvent made current (Null before the first) and its fields
// (0, Null and 0 without one).
Ref<TEvent> CurrentEvent();
int32_t EventID();
Ref<Object> EventSource();
int32_t EventData();
