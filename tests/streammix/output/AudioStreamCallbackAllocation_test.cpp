// The audio thread allocates nothing while the driver streams: every
// operator new made by a thread other than the test's own is counted.

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

#include "PlayingChannel.h"
#include "RtAudioDriver.h"
#include "SoundServer.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};
pthread_t testThread = pthread_self();

void* Allocate(std::size_t size) {
    if (counting.load(std::memory_order_relaxed) && !pthread_equal(pthread_self(), testThread)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

TEST(AudioStreamCallbackAllocation, StreamingAllocatesNothingOnTheAudioThread) {
    ASSERT_TRUE(soundserver::ServerAnswers()) << soundserver::NoServerHelp();
    testThread = pthread_self();
    // The count sees another thread's allocation.
    counting = true;
    std::thread([] { delete new int(1); }).join();
    counting = false;
    ASSERT_EQ(allocations.exchange(0), 1);

    PlayingChannel sine(Sine(440.0, 0.5f, 44100));
    RtAudioDriver driver;
    ASSERT_EQ(driver.Startup(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    counting = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // about 20 buffers
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(driver.Shutdown(), 1);
}
