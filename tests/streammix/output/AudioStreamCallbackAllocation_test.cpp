// The audio thread allocates nothing while the driver streams: every
// operator new made by a thread other than the test's own is counted.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "CountingNew.h"
#include "PlayingChannel.h"
#include "RtAudioDriver.h"
#include "SoundServer.h"

using allocationcount::allocations;
using allocationcount::counting;

TEST(AudioStreamCallbackAllocation, StreamingAllocatesNothingOnTheAudioThread) {
    ASSERT_TRUE(soundserver::ServerAnswers()) << soundserver::NoServerHelp();
    allocationcount::notCountedHere = true;  // only the other threads count
    // The count sees another thread's allocation.
    counting = true;
    std::thread([] { delete new int(1); }).join();
    counting = false;
    ASSERT_EQ(allocations.exchange(0), 1);

    PlayingChannel sine(Sine(440.0, 0.5f, 44100));
    RtAudioDriver driver;
    driver.SetStartBuffers(RtAudioOutput::kMaxBuffers);  // no growth, whose reopening allocates, meanwhile
    ASSERT_EQ(driver.Startup(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    counting = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // about 20 buffers
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(driver.Shutdown(), 1);
}
