#include "ThreadObject.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "IStreamMixChannel.h"
#include "StreamMixLog.h"

namespace {

// The platform's form of a start routine: the exit code travels back to
// pthread_join as the pointer's value.
void* StartRoutine(void* parameter) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(ThreadProc(parameter)));
}

// The nice value of a thread (a kernel thread id) or, for the process's own
// id, of its main thread; `fallback` when it cannot be read.
int NiceOf(pid_t id, int fallback) {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(id));
    return nice == -1 && errno != 0 ? fallback : nice;
}

}  // namespace

uint32_t ThreadProc(void* parameter) {
    StreamMixLog("Entered ThreadProc");
    if (parameter == nullptr) return 0;
    return static_cast<uint32_t>(static_cast<IStreamMixChannel*>(parameter)->ThreadProc());
}

ThreadObject::ThreadObject(IStreamMixChannel* channel) {
    started_ = pthread_create(&handle, nullptr, &StartRoutine, channel) == 0;
}

ThreadObject::~ThreadObject() {
    if (running == 0 || !started_) return;
    if (IsCurrentThread()) {
        pthread_detach(handle);  // misuse: nobody is left to join it
        return;
    }
    Join();
}

uint32_t ThreadObject::Join() {
    if (running == 0 || !started_) {
        running = 0;
        return exitCode_;
    }
    if (IsCurrentThread()) return 0;
    void* result = nullptr;
    pthread_join(handle, &result);
    exitCode_ = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(result));
    running = 0;
    return exitCode_;
}

bool ThreadObject::IsCurrentThread() const { return started_ && pthread_equal(pthread_self(), handle) != 0; }

void ThreadObject::SetPriority(int32_t priority) {
    const pid_t self = gettid();
    const int normal = NiceOf(getpid(), 0);
    const int wanted = static_cast<int>(std::clamp<int64_t>(int64_t{normal} - priority, -20, 19));
    setpriority(PRIO_PROCESS, static_cast<id_t>(self), wanted);
    const int now = NiceOf(self, normal);
    StreamMixLog("thread priority=", static_cast<int32_t>(normal - now));
}
