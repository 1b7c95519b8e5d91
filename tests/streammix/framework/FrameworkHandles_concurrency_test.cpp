// The framework-side handles while a second thread mixes as the audio thread
// does: tracks loaded from banks and sounds over samples are played, driven
// and dropped while they play, so that the last references (and with them
// the banks' and samples' memory) go on the mixing thread. Run under
// ThreadSanitizer: any race is a failure.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "../MixTestHelpers.h"
#include "ChannelList.h"
#include "FrameworkTesting.h"
#include "StreamMixOperations.h"
#include "TStreamMixDriver.h"

namespace {

using frameworktest::CountingFile;
using frameworktest::Ledger;

TEST(FrameworkHandlesConcurrency, HandlesComeAndGoWhileTheAudioThreadMixes) {
    mixtest::FreeAllChannels();
    frameworktest::ScopedLoaderList registry;
    StreamMixLoader::Create(frameworktest::TCountingMusic::Loader, "counting", "cnt");
    frameworktest::ResetLedger();
    const Ref<TStreamMixDriver> driver = NewObject<TStreamMixDriver>();

    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> out(256 * 2);
        while (!stop.load()) {
            MixAllChannels(out.data(), 256);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });

    std::vector<std::weak_ptr<Object>> memory;  // every bank and sample made
    constexpr int kRounds = 200;
    for (int k = 0; k < kRounds; ++k) {
        Ref<TBank> bank = frameworktest::BankOf(CountingFile(16, 2, frameworktest::Stereo16(300 + 7 * k)));
        memory.push_back(bank);
        Ref<TStreamMixChannel> track = PlayMusic(bank, 0);
        ASSERT_NE(track, nullptr);
        track->SetVolume(0.5f);
        track->SetPan(k % 2 ? 0.5f : -0.5f);

        Ref<TAudioSample> sample = CreateAudioSample(200 + k, 22050, k % 2 ? SF_STEREO16LE : SF_MONO8);
        memory.push_back(sample);
        Ref<TSound> sound = driver->CreateSound(sample, 0);
        Ref<TChannel> voice = sound->Play(nullptr);
        if (k % 3 == 0) sound->Cue(track);  // re-cued: the music given back while the mix may read it

        bank = nullptr;
        sample = nullptr;
        sound = nullptr;
        if (k % 4 == 0) StopChannel(voice);
        track = nullptr;
        voice = nullptr;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

    // Every track and sound plays out and is freed by the mixing thread.
    for (int wait = 0; wait < 2000 && CountChannels() > 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
    audio.join();
    EXPECT_EQ(CountChannels(), 0);
    EXPECT_EQ(Ledger().destroys, kRounds);
    EXPECT_EQ(Ledger().releases, Ledger().retains);
    for (const std::weak_ptr<Object>& block : memory) EXPECT_TRUE(block.expired());
}

}  // namespace
