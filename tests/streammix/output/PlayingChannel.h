#pragma once

// A channel playing scripted PCM, for the output tests.

#include <cmath>
#include <vector>

#include "ChannelList.h"
#include "IStreamMixChannel.h"
#include "ScriptedMusic.h"

// A looping stereo float music cued on a new playing channel; the channel is
// handed back to the mix, which frees it (and the music), when the object goes.
class PlayingChannel {
public:
    explicit PlayingChannel(const std::vector<float>& interleaved)
        : music(testsupport::ScriptedMusic::Float(2, 44100, interleaved)) {
        channel_ = music->Cue(nullptr);
        channel_->SetLoopMode(1);
        channel_->SetPaused(0);
    }
    ~PlayingChannel() {
        channel_->Stop();
        StreamMix_FreeChannelWhenStopped(channel_);
        float block[2 * 16];
        MixAllChannels(block, 16);  // frees it
    }
    PlayingChannel(const PlayingChannel&) = delete;
    PlayingChannel& operator=(const PlayingChannel&) = delete;

    testsupport::ScriptedMusic* const music;  // valid while the object lives

private:
    IStreamMixChannel* channel_;
};

// `frames` frames of a sine at `hertz` and `level` on both channels, interleaved.
inline std::vector<float> Sine(double hertz, float level, int frames) {
    std::vector<float> samples(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const float v = level * static_cast<float>(std::sin(2.0 * M_PI * hertz * i / 44100.0));
        samples[2 * i] = samples[2 * i + 1] = v;
    }
    return samples;
}
