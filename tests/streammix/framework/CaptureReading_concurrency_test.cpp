#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "ChannelList.h"
#include "StreamMixOperations.h"
#include "TMusicFormats.h"
#include "TString.h"
#include "TestSupport.h"
#include "WavBytes.h"

// The display's way of reading the mix: on the main thread, ask for a copy of
// the next block into its buffer, then, without waiting, read what the buffer
// holds, while the audio thread mixes a playing track. Every read must see
// one served block whole (or the zeros before the first), never a mixture.

namespace {

// Frame n of the track is {n mod 16384, -(n mod 16384)}: within one mixed
// block each frame's left value is one more than its predecessor's, modulo
// 16384, and its right value is the left one negated. The track's length is
// a multiple of 16384, so it loops seamlessly.
constexpr int32_t kRamp = 16384;
constexpr int32_t kTrackFrames = kRamp * 16;

int32_t Step(float value) { return static_cast<int32_t>(std::lround(value * 32767.0)); }

TEST(CaptureReading, EachReadSeesOneServedBlockWhileATrackPlays) {
    testsupport::TempDir dir;
    const std::string path = dir.file("ramp.wav");
    wavbytes::Bytes samples;
    for (int32_t n = 0; n < kTrackFrames; ++n) {
        wavbytes::Put16(samples, static_cast<uint16_t>(n % kRamp));
        wavbytes::Put16(samples, static_cast<uint16_t>(-(n % kRamp)));
    }
    testsupport::WriteFileBytes(path, wavbytes::Riff({wavbytes::Fmt(1, 2, 44100, 16), wavbytes::Data(samples)}));

    InitWavModule();
    const Ref<TStreamMixChannel> track = CueMusic(NewString(path), 1);
    ASSERT_NE(track, nullptr);
    ResumeChannel(track);

    // The audio thread: one 1,024-frame block after another.
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> block(1024 * 2);
        while (!stop.load(std::memory_order_relaxed)) MixAllChannels(block.data(), 1024);
    });

    std::vector<float> buffer(2048, 0.0f);
    int32_t blocks = 0;    // reads that found a block they had not read before
    int32_t mixtures = 0;  // reads whose frames do not all follow each other
    std::pair<float, float> last{0.0f, 0.0f};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (blocks < 200 && std::chrono::steady_clock::now() < end) {
        RequestMixCapture(buffer.data(), 1024);
        const std::pair<float, float> ends{buffer[0], buffer[2046]};
        if (ends == last) continue;  // nothing new served
        last = ends;
        ++blocks;
        // A block may begin with the silence before the track's first frame;
        // from the first sounding frame on, each frame follows the one before.
        int32_t k = 0;
        while (k < 1024 && buffer[2 * k] == 0.0f && buffer[2 * k + 1] == 0.0f) ++k;
        for (++k; k < 1024; ++k) {
            const int32_t left = Step(buffer[2 * k]);
            if (Step(buffer[2 * k + 1]) != -left || left != (Step(buffer[2 * k - 2]) + 1) % kRamp) {
                ++mixtures;
                break;
            }
        }
    }
    stop = true;
    audio.join();
    StopChannel(track);

    EXPECT_EQ(mixtures, 0) << "reads that saw parts of different blocks";
    EXPECT_EQ(blocks, 200) << "blocks served within the time-out";
}

}  // namespace
