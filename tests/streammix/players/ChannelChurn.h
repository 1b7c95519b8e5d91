#pragma once

// Plays a cued channel through the global mix on a second thread, as the
// audio thread does, while the calling thread seeks, pauses, resumes and
// switches looping on it, as the application's main thread does during
// playback.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "ChannelList.h"
#include "IStreamMixChannel.h"

namespace channelchurn {

// 300 seeks to targets spread over the track's `frames` and up to 1,000
// frames beyond, alternately in bytes (unit 0, 4 per frame) and frames
// (unit 1); `check`(target frame, result) judges each. Then stops the
// channel and lets the mix free it, with the music it holds.
template <typename Check>
void SeekAndPauseWhileMixing(IStreamMixChannel* channel, int32_t frames, Check check) {
    channel->SetLoopMode(1);
    channel->SetPaused(0);

    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<float> block(512 * 2);
        while (!done.load()) MixAllChannels(block.data(), 512);
    });

    for (int i = 0; i < 300; ++i) {
        const int32_t target = (i * 7919) % (frames + 1000);  // some beyond the end
        const int32_t unit = i % 2;
        check(target, channel->Seek(unit == 1 ? target : target * 4, unit));
        if (i % 7 == 0) channel->SetPaused(1);
        if (i % 7 == 3) channel->SetPaused(0);
        if (i % 11 == 0) channel->SetLoopMode(i % 2);
        if (i % 13 == 0) channel->SetPaused(0);
        std::this_thread::yield();
    }
    channel->Stop();
    StreamMix_FreeChannelWhenStopped(channel);
    done = true;
    audio.join();

    std::vector<float> block(2);
    MixAllChannels(block.data(), 1);  // frees the stopped channel and its music
    EXPECT_EQ(CountChannels(), 0);
}

}  // namespace channelchurn
