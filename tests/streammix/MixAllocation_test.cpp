// The audio path allocates nothing: every operator new in this program is
// counted while a mix runs.

#include <gtest/gtest.h>

#include <vector>

#include "ChannelList.h"
#include "ChannelMixer.h"
#include "CountingNew.h"
#include "IStreamMixChannel.h"
#include "MixTestHelpers.h"
#include "ScriptedMusic.h"

using allocationcount::allocations;
using allocationcount::counting;

using testsupport::ScriptedMusic;

static int* volatile kept = nullptr;

TEST(MixAllocation, MixingEveryKindOfVoiceAllocatesNothing) {
    mixtest::FreeAllChannels();
    // The count sees allocations.
    counting = true;
    kept = new int(1);
    counting = false;
    delete kept;
    ASSERT_EQ(allocations.exchange(0), 1);

    struct Voice {
        int32_t bits, channels, sampleRate;
        float rate;
        int32_t loop;
    };
    const Voice voices[] = {{8, 1, 22050, 1.0f, 1}, {8, 2, 44100, 0.9977f, 1}, {16, 1, 48000, -1.0f, 1},
                            {16, 2, 44100, 1.0f, 0},  {32, 1, 44100, 0.0f, 1},   {32, 2, 96000, 1.3f, 1},
                            {24, 2, 44100, 1.0f, 1},  {4, 2, 44100, 1.0f, 1}};
    std::vector<IStreamMixChannel*> channels;
    for (const Voice& v : voices) {
        auto* music = new ScriptedMusic(v.bits, v.channels, v.sampleRate, std::vector<uint8_t>(3000, 0x40));
        IStreamMixChannel* channel = music->Cue(nullptr);
        channel->SetRate(v.rate);
        channel->SetLoopMode(v.loop);
        channel->SetPaused(0);
        channels.push_back(channel);
    }
    StreamMix_SetChannelRateAdjuster(channels[1], 0.3);
    channels[3]->SetPaused(1);
    StreamMix_SetChannelRateAdjuster(channels[3], 0.2);  // paused, still mixed
    StreamMix_FreeChannelWhenStopped(channels[4]);

    std::vector<float> out(1024 * 2);
    std::vector<float> captured(1024 * 2);
    MixAllChannels(out.data(), 1024);  // warm up
    counting = true;
    for (int block = 0; block < 20; ++block) {
        if (block == 5) channels[4]->Stop();  // freed, and its music destroyed, inside the mix
        if (block % 3 == 0) {
            counting = false;  // the request is the caller's, not the audio path's
            StreamMix_RequestMixCapture(captured.data(), 1024);
            counting = true;
        }
        MixAllChannels(out.data(), 1024);
    }
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(CountChannels(), 7);
    mixtest::FreeAllChannels();
}
