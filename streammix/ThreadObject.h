#pragma once

#include <pthread.h>

#include <cstdint>

class IStreamMixChannel;

// One worker thread of the engine. It runs the start routine ThreadProc with
// a channel as its parameter, and so the channel's own ThreadProc; the object
// keeps no pointer to the channel. The owner joins it (Join) or destroys it,
// which joins first; whatever makes the channel's ThreadProc end is the
// channel's business, and the owner must bring it about before joining.
//
// Threads: the owner's thread constructs, joins and destroys the object;
// SetPriority is called by the worker on itself. `running` and the exit code
// are the owner's only; the join is the one synchronisation between the two.
class ThreadObject {
public:
    // Starts the thread at once, running ThreadProc(channel). If the system
    // cannot make a thread, Started() is false and Join returns 0 at once.
    explicit ThreadObject(IStreamMixChannel* channel);
    // Joins the thread first if it has not been joined: blocks until the
    // channel's ThreadProc has returned. Owner's thread; never the worker.
    ~ThreadObject();
    ThreadObject(const ThreadObject&) = delete;
    ThreadObject& operator=(const ThreadObject&) = delete;

    // Waits without a time-out for the thread to end and returns its exit
    // code (the channel's ThreadProc result); `running` becomes 0. Once
    // joined, a further Join returns the same code at once. 0 at once when
    // the thread never started. Called on the worker itself it joins
    // nothing (a thread cannot wait for its own end) and returns 0.
    uint32_t Join();

    // Sets the calling thread's priority to `priority` levels above normal
    // (negative: below), then logs "thread priority=" and the level it reads
    // back. Call it on this object's thread. Levels map onto Linux nice
    // values: level L asks for the process's nice value minus L (held to
    // -20..19), where the process's value is its main thread's; the level
    // read back is the process's value minus the thread's. A change the
    // system refuses (an unprivileged process may not lower its nice value)
    // leaves the thread as it was, and the log shows what it really has;
    // nothing else reports it.
    void SetPriority(int32_t priority);

    bool Started() const { return started_; }
    // True on this object's own thread (a started one).
    bool IsCurrentThread() const;

    pthread_t handle{};   // the thread; valid while Started()
    uint8_t running = 1;  // 1 from construction until joined, then 0

private:
    bool started_ = false;
    uint32_t exitCode_ = 0;  // the joined thread's exit code
};

// The start routine of every ThreadObject: logs "Entered ThreadProc", then,
// when `parameter` is not null, runs the ThreadProc of the channel it points
// to and returns its result as the thread's exit code; 0 for null.
uint32_t ThreadProc(void* parameter);
