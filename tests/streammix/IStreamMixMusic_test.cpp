/*
 * Tests the music base type through ScriptedMusic: reference counting, conversion of byte counts
 * to frames and milliseconds, and cueing onto new and existing channels. Musics start with a
 * reference count of 0 and are destroyed by the Release that brings the count back to 0. That is
 * why the non-cue tests end with a Retain and Release pair. Cue takes one reference for the
 * channel, and cueing again onto that channel releases the music it replaces.
 */
#include "IStreamMixMusic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <vector>

#include "ChannelList.h"
#include "ChannelMixer.h"
#include "IStreamMixChannel.h"
#include "MixTestHelpers.h"
#include "ScriptedMusic.h"

using testsupport::ScriptedMusic;

namespace {

class CueTest : public mixtest::MixTest {};

// Builds a music of `bytes` zero bytes. When `destroyed` is given, it counts the destructions of
// that music.
ScriptedMusic* Music(int32_t bits, int32_t channels, int32_t bytes, std::atomic<int32_t>* destroyed = nullptr) {
    auto* music = new ScriptedMusic(bits, channels, 44100, std::vector<uint8_t>(static_cast<size_t>(bytes)));
    music->destroyCount = destroyed;
    return music;
}

}  // namespace

TEST(IStreamMixMusic, LastReleaseDestroysExactlyOnce) {
    std::atomic<int32_t> destroyed{0};
    ScriptedMusic* music = Music(16, 2, 4, &destroyed);
    // A new music holds no reference. Only a Retain followed by a Release brings about its
    // destruction.
    EXPECT_EQ(music->GetRefCount(), 0);
    music->Retain();
    music->Retain();
    music->Release();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(music->GetRefCount(), 1);
    music->Release();
    EXPECT_EQ(destroyed, 1);
}

TEST(IStreamMixMusic, ConvertsLengthAndPositionUnits) {
    struct Case {
        int32_t bits, channels, rate, bytes, unit, expected;
    };
    // Frames are bytes / (bits / 8 * channels), and milliseconds are frames * 1000 / rate. Unit 0
    // is bytes, and any other unit comes back unchanged. For example, 16-bit stereo gives 176400 /
    // 4 = 44100 frames, which is 1000 ms at 44100 Hz. With 4 bits, the integer frame size 4 / 8 is
    // 0, so the result is 0. A frame size of -1 turns INT32_MIN into INT32_MAX instead of
    // overflowing.
    const Case cases[] = {
        {16, 2, 44100, 176400, 1, 44100}, {8, 1, 44100, 1000, 1, 1000}, {16, 2, 44100, 176400, 2, 1000},
        {16, 2, 44100, 176400, 0, 176400}, {16, 2, 44100, 176400, 3, 3}, {16, 2, 44100, 176400, 7, 7},
        {16, 2, 44100, 7, 1, 1},  // truncated
        // No frame size or no rate: 0 rather than a division by zero.
        {4, 2, 44100, 1000, 1, 0}, {16, 0, 44100, 1000, 2, 0}, {16, 2, 0, 1000, 2, 0},
        // Results beyond the 32-bit range are held at its ends.
        {8, 1, 1, 2000000000, 2, INT32_MAX}, {8, 1, 1, -2000000000, 2, INT32_MIN},
        {8, -1, 44100, INT32_MIN, 1, INT32_MAX},
    };
    for (const Case& c : cases) {
        auto* music = new ScriptedMusic(c.bits, c.channels, c.rate, {});
        music->length = c.bytes;
        music->position = c.bytes;
        EXPECT_EQ(music->GetLength(c.unit), c.expected) << c.bits << "/" << c.channels << " unit " << c.unit;
        EXPECT_EQ(music->GetPosition(c.unit), c.expected) << c.bits << "/" << c.channels << " unit " << c.unit;
        // The music is never cued, so this pair is what destroys it.
        music->Retain();
        music->Release();
    }
}

TEST(IStreamMixMusic, KeepsLoopModeUnchanged) {
    ScriptedMusic* music = Music(16, 2, 0);
    // Unlike the channel, the music keeps a loop mode of 2 as it is.
    music->SetLoopMode(2);
    EXPECT_EQ(music->GetLoopMode(), 2);
    music->Retain();
    music->Release();
}

TEST_F(CueTest, WithoutAChannelMakesAPausedListedChannel) {
    ScriptedMusic* music = Music(16, 2, 4000);
    // The music's loop mode is set so the test can check that Cue does not copy it to the channel.
    music->loopMode = 1;
    IStreamMixChannel* channel = music->Cue(nullptr);
    EXPECT_EQ(CountChannels(), 1);
    EXPECT_EQ(ChannelList.first->channel, channel);
    EXPECT_EQ(channel->music, music);
    EXPECT_EQ(music->GetRefCount(), 1);
    EXPECT_EQ(music->status, 1);
    EXPECT_EQ(channel->Playing(), 0);
    EXPECT_EQ(channel->position, 0);
    EXPECT_EQ(channel->loopStart, 0);
    // Cue sets the channel's length and loop length to the music's byte count, and starts both
    // position and loop start at 0. GetLength(1) is then 4000 / 4 = 1000 frames.
    EXPECT_EQ(channel->length, 4000);
    EXPECT_EQ(channel->loopLength, 4000);
    EXPECT_EQ(channel->loopMode, 0);  // the channel's own, untouched
    EXPECT_EQ(channel->GetLength(1), 1000);
    // The mixer takes its source format from the music, with the sample rate widened to double.
    EXPECT_EQ(channel->mixer->sourceBits, 16);
    EXPECT_EQ(channel->mixer->sourceChannels, 2);
    EXPECT_EQ(channel->mixer->sourceRate, 44100.0);
}

TEST_F(CueTest, OntoAChannelReleasesItsMusicOnceAndResetsItsState) {
    std::atomic<int32_t> firstDestroyed{0};
    ScriptedMusic* first = Music(16, 2, 4000, &firstDestroyed);
    IStreamMixChannel* channel = first->Cue(nullptr);
    channel->SetPaused(0);
    channel->SetVolume(0.5f);
    channel->SetLoopMode(1);
    // Marking the channel to be freed when it stops, and mixing a block, gives the re-cue state to
    // clear.
    StreamMix_FreeChannelWhenStopped(channel);
    mixtest::MixBlocks(1, 64);

    ScriptedMusic* second = Music(16, 2, 8000);
    // Cueing onto an existing channel returns that same channel. It does not add a second one to
    // the list.
    EXPECT_EQ(second->Cue(channel), channel);
    EXPECT_EQ(firstDestroyed, 1);
    EXPECT_EQ(CountChannels(), 1);
    EXPECT_EQ(channel->Playing(), 0);
    // The re-cue clears the playing flag, the pending auto-free and the position, and takes the
    // new length. It keeps the volume and loop mode set earlier.
    EXPECT_EQ(channel->autoFree.load(), 0);
    EXPECT_EQ(channel->position, 0);
    EXPECT_EQ(channel->length, 8000);
    EXPECT_EQ(channel->volume, 0.5f);
    EXPECT_EQ(channel->loopMode, 1);
}

// The audio thread needs MixerMutex for every block, so a re-cue gives it
// back before it lets go of the music it replaces (whose destruction may
// take a player's clean-up).
TEST_F(CueTest, OntoAChannelDestroysTheOldMusicWithTheMixLockFree) {
    // These are static because a lambda can convert to the DestroyFunction pointer only if it
    // captures nothing.
    static IStreamMixMusic::DestroyFunction scriptedDestroy = nullptr;
    static std::atomic<int> destroyedWithLockFree{-1};
    ScriptedMusic* first = Music(16, 2, 4000);
    scriptedDestroy = first->destroyFunction;
    first->destroyFunction = [](IStreamMixMusic* m) {
        // The probe runs on another thread, so the result shows whether any thread, including the
        // one cueing, still holds MixerMutex while the old music is destroyed.
        destroyedWithLockFree = std::async(std::launch::async, [] {
                                    if (!MixerMutex.mutex->try_lock()) return 0;
                                    MixerMutex.mutex->unlock();
                                    return 1;
                                }).get();
        // After the probe, the scripted destruction is still done, so the music is freed normally.
        scriptedDestroy(m);
    };
    IStreamMixChannel* channel = first->Cue(nullptr);
    EXPECT_EQ(Music(16, 2, 8000)->Cue(channel), channel);
    EXPECT_EQ(destroyedWithLockFree, 1);
}

TEST_F(CueTest, AgainWithItsOwnMusicKeepsTheMusicAlive) {
    std::atomic<int32_t> destroyed{0};
    ScriptedMusic* music = Music(16, 2, 4000, &destroyed);
    IStreamMixChannel* channel = music->Cue(nullptr);
    // Cueing a music onto the channel it is already on leaves its reference count at 1, not
    // dropping it to 0 and destroying it.
    EXPECT_EQ(music->Cue(channel), channel);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(music->GetRefCount(), 1);
    EXPECT_EQ(CountChannels(), 1);
    // Freeing the channels gives up the channel's one reference, and that is the moment the music
    // is destroyed.
    mixtest::FreeAllChannels();
    EXPECT_EQ(destroyed, 1);
}
