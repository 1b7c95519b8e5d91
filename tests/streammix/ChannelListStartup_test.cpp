// The channel globals work before main runs: a static initialiser of another
// file may list, count and mix channels whatever the order of initialisation.

#include <gtest/gtest.h>

#include <vector>

#include "ChannelList.h"
#include "IStreamMixChannel.h"
#include "ScriptedMusic.h"

namespace {

struct BeforeMain {
    int32_t count = 0;
    float mixed = 0.0f;
};

const BeforeMain kBeforeMain = [] {
    BeforeMain seen;
    auto* music = testsupport::ScriptedMusic::Float(1, 44100, std::vector<float>(64, 0.25f));
    IStreamMixChannel* channel = music->Cue(nullptr);
    channel->SetPaused(0);
    seen.count = CountChannels();
    std::vector<float> out(2 * 16);
    MixAllChannels(out.data(), 16);
    seen.mixed = out[2 * 8];
    channel->Stop();
    StreamMix_FreeChannelWhenStopped(channel);
    MixAllChannels(out.data(), 1);
    return seen;
}();

}  // namespace

TEST(ChannelListStartup, ChannelsCanBeListedAndMixedBeforeMain) {
    EXPECT_EQ(kBeforeMain.count, 1);
    EXPECT_EQ(kBeforeMain.mixed, 0.25f);
    EXPECT_EQ(CountChannels(), 0);
}
