// One thread mixes blocks as the audio thread does while the main thread
// cues, plays, pauses, sets volume, pan and rate, seeks, requests captures
// and reads them without a lock, and frees channels; and a seek that takes
// long does not hold up the mix. Run under ThreadSanitizer: any race is a
// failure.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <random>
#include <thread>
#include <vector>

#include "ChannelList.h"
#include "ChannelMixer.h"
#include "IStreamMixChannel.h"
#include "IStreamMixMusic.h"
#include "MixTestHelpers.h"
#include "ScriptedMusic.h"

using testsupport::ScriptedMusic;

TEST(MixConcurrency, MainThreadDrivesChannelsWhileTheAudioThreadMixes) {
    mixtest::FreeAllChannels();
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<bool> outOfRange{false};
    std::thread audio([&] {
        std::vector<float> out(256 * 2);
        while (!stop.load()) {
            MixAllChannels(out.data(), 256);
            for (float v : out)
                if (!(v >= -1.0f && v <= 1.0f)) outOfRange = true;
            blocks.fetch_add(1);
            // Between callbacks an output thread waits for the device.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });

    std::atomic<int32_t> destroyed{0};
    int made = 0;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<IStreamMixChannel*> owned;
    std::vector<float> captured(256 * 2);
    auto makeMusic = [&](int k) {
        const int32_t bits = k % 3 == 0 ? 8 : k % 3 == 1 ? 16 : 32;
        auto* music = new ScriptedMusic(bits, 1 + k % 2, 44100, std::vector<uint8_t>(4000 + 37 * k, 0x33));
        music->destroyCount = &destroyed;
        ++made;
        return music;
    };

    for (int k = 0; k < 400; ++k) {
        if (owned.size() < 6) {
            IStreamMixChannel* channel = makeMusic(k)->Cue(nullptr);
            channel->SetLoopMode(k % 2);
            channel->SetPaused(0);
            owned.push_back(channel);
        }
        IStreamMixChannel* channel = owned[random() % owned.size()];
        switch (k % 9) {
        case 0: channel->SetPaused(static_cast<int32_t>(random() % 3)); break;
        case 1: channel->SetVolume(unit(random) + 1.0f); break;
        case 2: channel->SetPan(unit(random)); break;
        case 3: channel->SetRate(unit(random) * 2.0f); break;
        case 4: channel->Seek(static_cast<int32_t>(random() % 500), 1); break;
        case 5: StreamMix_SetChannelRateAdjuster(channel, unit(random) * 0.1); break;
        case 6: makeMusic(k)->Cue(channel); channel->SetPaused(0); break;
        case 7: {
            // Hand it to the list; the audio thread frees it once it stops.
            // Half of them are handed over playing and then halted: the halt
            // is the last touch, and the mix may free it right after.
            if (k % 2 == 0) channel->SetPaused(0);
            StreamMix_FreeChannelWhenStopped(channel);
            if (k % 2 == 0) channel->Stop();
            owned.erase(std::find(owned.begin(), owned.end(), channel));
            channel = nullptr;  // no longer ours to touch
            break;
        }
        default: StreamMix_SetMasterVolume(1.0 + unit(random) * 0.5); break;
        }
        if (channel != nullptr) {
            double left = 0, right = 0;
            channel->GetPeaks(left, right);
            channel->GetPosition(k % 3);
        }
        // Ask for a block and read what the previous request received.
        StreamMix_RequestMixCapture(captured.data(), 256);
        for (float v : captured) ASSERT_TRUE(v >= -1.0f && v <= 1.0f);
        if (k % 50 == 0) CountChannels();
        const int seen = blocks.load();
        while (blocks.load() < seen + 1 && k % 4 == 0) std::this_thread::yield();
    }

    // Stop everything still listed (owned or handed over and still playing)
    // while the audio thread runs; it frees them.
    LockMixer();
    for (ChannelListEntry* e = ChannelList.first; e != nullptr; e = e->next) {
        e->channel->Stop();
        StreamMix_FreeChannelWhenStopped(e->channel);
    }
    UnlockMixer();
    const int seen = blocks.load();
    while (blocks.load() < seen + 2) std::this_thread::yield();
    stop = true;
    audio.join();
    EXPECT_FALSE(outOfRange.load());
    EXPECT_EQ(CountChannels(), 0);
    EXPECT_EQ(destroyed.load(), made);
}

namespace {

// Stereo 16-bit PCM of constant `sample`, endless; its Seek runs `onSeek`
// (which the test makes take as long as it likes) before it moves.
class SlowSeekMusic final : public IStreamMixMusic {
public:
    explicit SlowSeekMusic(int16_t sample) : sample_(sample) {
        sampleRate = 44100;
        channels = 2;
        bits = 16;
        length = 1 << 30;
        seekable = 1;
        destroyFunction = [](IStreamMixMusic* m) { delete static_cast<SlowSeekMusic*>(m); };
    }
    int32_t FillBuffer(uint8_t* buffer, int32_t bytes) override {
        if (status == 0 || bytes <= 0) return 0;
        const int32_t samples = bytes / 4 * 2;
        for (int32_t i = 0; i < samples; ++i) reinterpret_cast<int16_t*>(buffer)[i] = sample_;
        position = position + samples * 2;
        return samples * 2;
    }
    int32_t Seek(int32_t to, int32_t) override {
        onSeek();
        position = to * 4;
        return position;
    }

    std::function<void()> onSeek;

private:
    ~SlowSeekMusic() = default;
    const int16_t sample_;
};

}  // namespace

// A seek holds its channel's mutex for as long as the player takes to read
// and decode; the output must not wait for it. The other voices play on and
// the channel being moved sits the block out.
TEST(MixConcurrency, ASeekInProgressDoesNotHoldUpTheMix) {
    mixtest::FreeAllChannels();
    StreamMix_SetMasterVolume(1.0);
    IStreamMixChannel* steady = ScriptedMusic::Int16(2, 44100, std::vector<int16_t>(2 * 4096, 8192))->Cue(nullptr);
    steady->SetLoopMode(1);
    steady->SetPaused(0);
    auto* slow = new SlowSeekMusic(16384);
    // The seek signals that it has begun, then waits until the test lets it finish.
    std::promise<void> seeking, finish;
    std::shared_future<void> finished = finish.get_future().share();
    slow->onSeek = [&seeking, finished] {
        seeking.set_value();
        finished.wait();
    };
    IStreamMixChannel* moved = slow->Cue(nullptr);
    moved->SetPaused(0);
    auto level = [](const std::vector<float>& block) {
        return *std::max_element(block.begin(), block.end());
    };
    mixtest::MixBlocks(2, 256);  // past the resamplers' first frame
    EXPECT_NEAR(level(mixtest::MixBlocks(1, 256)), 0.75f, 1e-3);

    std::thread seeker([moved] { moved->Seek(100, 1); });
    seeking.get_future().wait();
    auto mixed = std::async(std::launch::async, [] { return mixtest::MixBlocks(1, 256); });
    const bool done = mixed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    finish.set_value();
    seeker.join();
    ASSERT_TRUE(done) << "the mix waited for the seek";
    const std::vector<float> during = mixed.get();
    EXPECT_NEAR(*std::min_element(during.begin(), during.end()), 0.25f, 1e-3) << "the other voice plays on";
    EXPECT_NEAR(level(during), 0.25f, 1e-3) << "the channel being moved sits the block out";

    EXPECT_EQ(moved->GetPosition(1), 100) << "the seek is done, and nothing was mixed from the old place";
    EXPECT_NEAR(level(mixtest::MixBlocks(1, 256)), 0.75f, 1e-3);
    mixtest::FreeAllChannels();
}

// Seeks back to back, each as long as a couple of blocks, on a channel that
// plays: a block the channel sat out is followed by one in which it plays,
// as the seek after it lets the mix take the channel's turn first.
TEST(MixConcurrency, SeeksBackToBackDoNotSilenceTheChannelForGood) {
    mixtest::FreeAllChannels();
    StreamMix_SetMasterVolume(1.0);
    auto* slow = new SlowSeekMusic(16384);  // 0.5 on both sides
    IStreamMixChannel* moved = slow->Cue(nullptr);
    moved->SetPaused(0);

    std::atomic<int> blocks{0};
    std::atomic<bool> seekingBegun{false}, heard{false}, stop{false};
    // Holds the channel's mutex until two more blocks have been mixed.
    slow->onSeek = [&] {
        seekingBegun = true;
        const int from = blocks.load();
        while (blocks.load() < from + 2 && !stop.load()) std::this_thread::yield();
    };
    std::thread audio([&] {
        std::vector<float> out(256 * 2);
        while (!stop.load()) {
            const bool counts = seekingBegun.load();  // a block begun while the seeks run
            MixAllChannels(out.data(), 256);
            if (counts && *std::max_element(out.begin(), out.end()) > 0.4f) heard = true;
            blocks.fetch_add(1);
            // Between callbacks an output thread waits for the device.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // From here on this thread is the channel's only caller.
    std::thread seeker([&] {
        while (!heard.load() && !stop.load()) moved->Seek(0, 1);
    });
    while (!heard.load() && blocks.load() < 200) std::this_thread::yield();
    stop = true;
    seeker.join();
    audio.join();
    EXPECT_TRUE(heard.load()) << "the channel sat out every block while the seeks ran";
    mixtest::FreeAllChannels();
}
