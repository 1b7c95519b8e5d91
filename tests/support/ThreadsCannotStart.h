#pragma once

#include <pthread.h>

#include <cstddef>

namespace testsupport {

// While it lives, no new thread made without attributes can start: the
// default stack size is set larger than the address space, so
// pthread_create fails (EAGAIN). The default comes back on destruction.
// Make it only while no other thread of the test creates threads.
class ThreadsCannotStart {
public:
    ThreadsCannotStart() {
        pthread_getattr_default_np(&saved_);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, std::size_t{1} << 47);
        pthread_setattr_default_np(&huge);
        pthread_attr_destroy(&huge);
    }
    ~ThreadsCannotStart() {
        pthread_setattr_default_np(&saved_);
        pthread_attr_destroy(&saved_);
    }
    ThreadsCannotStart(const ThreadsCannotStart&) = delete;
    ThreadsCannotStart& operator=(const ThreadsCannotStart&) = delete;

private:
    pthread_attr_t saved_;
};

}  // namespace testsupport
