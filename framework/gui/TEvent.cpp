/*
 * Keeps the application's event queue and the current event in never-freed statics. PostEvent adds
 * to the queue. WaitEvent handles Qt's messages, blocking, until something is queued. It then
 * takes the oldest event and makes it current for EventID, EventSource and EventData.
 */
#include "TEvent.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "GuiModule.h"

bool EventQueue::Post(int32_t id, const Ref<Object>& source, int32_t data) {
    // A second tick from the same timer, or a second action from the same gadget, only updates the
    // waiting event. So a slider dragged from 3 to 7 leaves one GadgetAction whose data is 7.
    if (id == TimerTick || id == GadgetAction) {
        for (const Ref<TEvent>& queued : events_) {
            if (queued->id == id && queued->source == source) {
                queued->data = data;
                return true;
            }
        }
    }
    // Updating a waiting event comes before this check, so it succeeds even with all 256 places
    // taken.
    if (Count() >= kCapacity) return false;
    events_.push_back(NewObject<TEvent>(id, source, data));
    return true;
}

Ref<TEvent> EventQueue::Take() {
    if (events_.empty()) return nullptr;
    Ref<TEvent> oldest = std::move(events_.front());
    events_.pop_front();
    return oldest;
}

namespace {

// Never destroyed: queued events hold gadgets, which must not be torn down
// by static destructors at exit.
Ref<TEvent>& Current() {
    static auto* current = new Ref<TEvent>();
    return *current;
}

}  // namespace

EventQueue& MainEventQueue() {
    static auto* queue = new EventQueue();
    return *queue;
}

bool PostEvent(int32_t id, const Ref<Object>& source, int32_t data) {
    return MainEventQueue().Post(id, source, data);
}

int32_t WaitEvent() {
    InitGuiDriverModule();
    EventQueue& queue = MainEventQueue();
    while (queue.Count() == 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        DeleteFreedWidgets();
    }
    // The taken event stays alive here until the next WaitEvent replaces it.
    Current() = queue.Take();
    return Current()->id;
}

Ref<TEvent> CurrentEvent() { return Current(); }

int32_t EventID() { return Current() ? Current()->id : 0; }

Ref<Object> EventSource() { return Current() ? Current()->source : nullptr; }

int32_t EventData() { return Current() ? Current()->data : 0; }
