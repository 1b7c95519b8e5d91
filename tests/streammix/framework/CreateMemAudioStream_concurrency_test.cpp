// A memory channel made on the framework side: what it loads, where it
// starts, the references it holds and what deleting its handle does.

#include "CreateMemAudioStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../MemAudioStreamTesting.h"
#include "FrameworkTesting.h"
#include "MemAudioStream.h"
#include "StreamMixOperations.h"
#include "TCustomMusic.h"
#include "TString.h"
#include "TestSupport.h"

namespace {

using frameworktest::CountingFile;
using frameworktest::Ledger;
using frameworktest::Stereo16;

constexpr int32_t kFrames = 30000;  // 120,000 bytes: passes of 44,100, 44,100 and 31,800
constexpr int32_t kBytes = kFrames * 4;

// A handle over a music of the test's: holds one engine reference, as a
// loader's handle does.
class THeldMusic final : public TMusic {
public:
    explicit THeldMusic(IStreamMixMusic* music) {
        music->Retain();
        Music = music;
    }
    ~THeldMusic() override { ReleaseMusic(); }
};

// A custom music: a handle without an engine music.
class TSilence final : public TCustomMusic {
public:
    int32_t FillBuffer(uint8_t*, int32_t) override { return 0; }
};

bool HoldsStereo16(const std::vector<uint8_t>& memory) { return memory == Stereo16(kFrames); }

class CreateMemAudioStreamTest : public testing::Test {
protected:
    void SetUp() override {
        frameworktest::ResetLedger();
        StreamMixLoader::Create(frameworktest::TCountingMusic::Loader, "counting", "cnt");
        path_ = dir_.file("song.cnt");
        testsupport::WriteFileBytes(path_, CountingFile(16, 2, Stereo16(kFrames)));
    }

    frameworktest::ScopedLoaderList registry_;
    testsupport::TempDir dir_;
    std::string path_;
};

}  // namespace

TEST_F(CreateMemAudioStreamTest, WhatLoadsNothingMakesNoChannel) {
    const Ref<TMusic> loaded = LoadMusic(NewString(path_));
    ASSERT_NE(loaded, nullptr);
    frameworktest::ResetLedger();
    std::vector<uint8_t> memory(kBytes);
    testsupport::LogCapture log;
    const Ref<Object> urls[] = {nullptr,
                                NewString(""),
                                NewString(dir_.file("missing.cnt")),
                                frameworktest::BankOf(CountingFile(16, 2, Stereo16(10))),
                                NewObject<TSilence>()};
    for (const Ref<Object>& url : urls) EXPECT_EQ(CreateMemAudioStream(url, memory.data()), nullptr);
    EXPECT_EQ(CreateMemAudioStream(loaded, nullptr), nullptr);
    EXPECT_EQ(CreateMemAudioStream(NewString(path_), nullptr), nullptr);
    EXPECT_TRUE(log.Lines().empty()) << "no channel was made, no thread started";
    EXPECT_EQ(Ledger().retains, Ledger().releases);
    EXPECT_EQ(loaded->Music->GetRefCount(), 1);
}

TEST_F(CreateMemAudioStreamTest, APathOrAMusicDecodesFromTheFirstFrame) {
    const Ref<TMusic> loaded = LoadMusic(NewString(path_));
    ASSERT_NE(loaded, nullptr);
    loaded->Seek(kFrames / 2, 1);
    for (const Ref<Object>& url : {Ref<Object>(NewString(path_)), Ref<Object>(loaded), Ref<Object>(loaded)}) {
        std::vector<uint8_t> memory(kBytes);  // exactly what the music delivers
        const Ref<TStreamMixChannel> channel = CreateMemAudioStream(url, memory.data());
        ASSERT_NE(channel, nullptr);
        ASSERT_NE(dynamic_cast<MemAudioStream*>(channel->_channel), nullptr);
        ASSERT_TRUE(memtest::WaitFinished(*channel));
        EXPECT_TRUE(HoldsStereo16(memory));
        EXPECT_EQ(channel->_music == loaded, url == loaded);
        // The TMusic's, the handle's and the engine channel's own.
        EXPECT_EQ(channel->_music->Music->GetRefCount(), 3);
    }
    EXPECT_EQ(loaded->Music->GetRefCount(), 1) << "each deleted handle gave both of its references back";
}

// Deleting the handle of a channel still at work stops the worker and
// destroys the channel; its music loses the channel's references.
TEST_F(CreateMemAudioStreamTest, DeletingTheHandleStopsAndDestroysTheChannel) {
    auto* music = new memtest::PatternMusic(3 * MemAudioStream::kChunkBytes, true);
    music->held = true;
    const Ref<TMusic> handle = NewObject<THeldMusic>(music);
    std::vector<uint8_t> memory(3 * MemAudioStream::kChunkBytes);
    testsupport::LogCapture log;
    Ref<TStreamMixChannel> channel = CreateMemAudioStream(handle, memory.data());
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(music->seeks, 1) << "rewound to frame 0";
    channel->SetPaused(1);
    EXPECT_EQ(channel->Playing(), 1) << "paused is still at work";
    EXPECT_EQ(music->GetRefCount(), 3);
    channel = nullptr;
    EXPECT_EQ(music->GetRefCount(), 1);
    EXPECT_EQ(music->fills, 0);
    // The worker's own lines may come at any point before it ends.
    const std::vector<std::string> lines = log.Lines();
    const auto destroyed = std::find(lines.begin(), lines.end(), "StreamMix: ~MemAudioStream");
    const auto exited = std::find(lines.begin(), lines.end(), "StreamMix: exiting thread!");
    ASSERT_NE(destroyed, lines.end());
    ASSERT_NE(exited, lines.end());
    EXPECT_LT(destroyed, exited);
    EXPECT_EQ(lines.back(), "StreamMix: Memory stream stopped!");
}
