// The static clean-up may run while an output thread still mixes: it takes
// the mixer lock, frees what the list owns, and leaves a mix that yields
// silence. (Its own program: the clean-up closes the mix for good.)

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ChannelList.h"
#include "IStreamMixChannel.h"
#include "ScriptedMusic.h"

using testsupport::ScriptedMusic;

TEST(ChannelListExit, CleanUpWhileTheAudioThreadMixesLeavesSilence) {
    std::atomic<int32_t> destroyed{0};
    auto play = [&](bool handOver) {
        auto* music = ScriptedMusic::Float(1, 44100, std::vector<float>(100000, 0.5f));
        music->destroyCount = &destroyed;
        IStreamMixChannel* channel = music->Cue(nullptr);
        channel->SetLoopMode(1);
        channel->SetPaused(0);
        if (handOver) StreamMix_FreeChannelWhenStopped(channel);
        return channel;
    };
    play(true);
    play(true);
    IStreamMixChannel* kept = play(false);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<bool> silentAfterCleanUp{true};
    std::atomic<bool> cleanedUp{false};
    std::thread audio([&] {
        std::vector<float> out(256 * 2);
        while (!stop.load()) {
            const bool after = cleanedUp.load();
            MixAllChannels(out.data(), 256);
            if (after)
                for (float v : out)
                    if (v != 0.0f) silentAfterCleanUp = false;
            blocks.fetch_add(1);
        }
    });
    while (blocks.load() < 3) std::this_thread::yield();

    DestroyChannelList();
    cleanedUp = true;
    const int seen = blocks.load();
    while (blocks.load() < seen + 3) std::this_thread::yield();
    stop = true;
    audio.join();

    EXPECT_TRUE(silentAfterCleanUp.load());
    EXPECT_EQ(CountChannels(), 0);
    EXPECT_EQ(destroyed.load(), 2);  // the channels handed to the list went with it
    // A channel its owner still holds stays usable, and the owner frees it.
    EXPECT_EQ(kept->Playing(), 1);
    delete kept;
    EXPECT_EQ(destroyed.load(), 3);
    DestroyChannelList();  // again at exit: nothing left to do
}
