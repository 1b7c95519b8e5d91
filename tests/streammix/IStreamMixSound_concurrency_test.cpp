// The main thread moves a sound (seek, loop points, rate, loop mode) while
// the audio thread fills from it: every fill still ends inside the block.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "IStreamMixSound.h"

TEST(IStreamMixSoundConcurrency, SettingsChangedDuringFillsKeepReadsInsideTheBlock) {
    constexpr int32_t kSize = 4000;
    std::unique_ptr<uint8_t[]> block(new uint8_t[kSize]());
    IStreamMixSound* sound = StreamMix_CreateSound(2, 16, 44100, kSize, block.get(), 1);
    sound->loopLength = kSize;

    std::atomic<bool> stop{false};
    std::atomic<int> badResults{0};
    std::atomic<int> fills{0};
    std::thread audio([&] {
        uint8_t buffer[1024];
        while (!stop.load()) {
            const int32_t got = sound->FillBuffer(buffer, sizeof buffer);
            if (got < 0 || got > static_cast<int32_t>(sizeof buffer)) badResults.fetch_add(1);
            fills.fetch_add(1);
        }
    });

    uint32_t seed = 1;
    const auto next = [&seed](int32_t from, int32_t to) {
        seed = seed * 1664525u + 1013904223u;
        return from + static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(to - from));
    };
    // Both sides run for a good while at the same time.
    for (int i = 0; i < 20000 || fills.load() < 5000; ++i) {
        switch (next(0, 5)) {
        case 0: sound->Seek(next(-100, 1200), 1); break;
        case 1: sound->loopStart = next(-500, 4500); break;
        case 2: sound->loopLength = next(-500, 4500); break;
        case 3: sound->playRate = next(-2, 3); break;
        default: sound->SetLoopMode(next(0, 3)); break;
        }
    }
    stop = true;
    audio.join();
    EXPECT_EQ(badResults.load(), 0);
    StreamMix_DeleteSound(sound);
}
