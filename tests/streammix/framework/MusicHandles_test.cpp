// TMusic: what it forwards to its engine music, the sample format it
// reports, and a custom music, which has no engine music.

#include "TMusic.h"

#include <gtest/gtest.h>

#include <vector>

#include "FrameworkTesting.h"
#include "StreamMixOperations.h"
#include "TCustomMusic.h"

namespace {

using frameworktest::CountingFile;
using frameworktest::Stereo16;
using frameworktest::TCountingMusic;

// A counting music of the given format over `pcm`, loaded from memory.
struct Loaded {
    // `file` is declared before `music`, so it is built first and the memory stream the loader
    // reads points into bytes that live as long as `music`.
    explicit Loaded(int32_t bits, int32_t channels, std::vector<uint8_t> pcm = Stereo16(8))
        : file(CountingFile(bits, channels, pcm)),
          music(TCountingMusic::Loader(StreamMix_OpenMemoryStream(file.data(), static_cast<int32_t>(file.size())), "")) {}
    std::vector<uint8_t> file;
    Ref<TMusic> music;
};

TEST(TMusicTest, ForwardsToItsEngineMusic) {
    Loaded loaded(16, 2, Stereo16(100));
    TMusic& music = *loaded.music;
    // 100 stereo 16-bit frames: 400 bytes in unit 0, 100 frames in unit 1.
    EXPECT_EQ(music.GetLength(0), 400);
    EXPECT_EQ(music.GetLength(1), 100);
    EXPECT_EQ(music.GetLength(2), 2);  // 100 frames at 44.1 kHz, in whole ms
    EXPECT_EQ(music.GetSampleRate(), 44100);
    EXPECT_EQ(music.IsSeekable(), 1);
    // Seeking to frame 10 returns the byte offset, 10 × 4 = 40.
    EXPECT_EQ(music.Seek(10, 1), 40);
    EXPECT_EQ(music.GetPosition(1), 10);
    uint8_t frame[4];
    EXPECT_EQ(music.FillBuffer(frame, 4), 4);
    EXPECT_EQ(frame[0], 11) << "frame 10 holds 11 on the left";
    EXPECT_EQ(music.SetLoopMode(1), 0);
    EXPECT_EQ(music.GetLoopMode(), 1);
    // Loop mode set through TMusic reaches the engine music itself.
    EXPECT_EQ(loaded.music->Music->loopMode, 1);
    music.SetStatus(0);
    EXPECT_EQ(music.GetStatus(), 0);
}

TEST(TMusicTest, GetFormatFollowsChannelsAndBits) {
    struct Row {
        int32_t channels;
        int32_t bits;
        int32_t format;
    };
    // Three channels map like one and 32 bits like 16; e.g. 2 channels at 32 bits give 5, the same
    // as at 16 bits.
    const Row rows[] = {{1, 8, 1}, {1, 16, 2}, {1, 32, 2}, {2, 8, 4}, {2, 16, 5}, {2, 32, 5}, {3, 8, 1}, {3, 16, 2}};
    for (const Row& row : rows) {
        Loaded loaded(row.bits, row.channels);
        EXPECT_EQ(loaded.music->GetFormat(), row.format) << row.channels << " channels, " << row.bits << " bits";
    }
}

class Tone final : public TCustomMusic {
public:
    int32_t FillBuffer(uint8_t* buffer, int32_t bytes) override {
        for (int32_t i = 0; i < bytes; ++i) buffer[i] = 0x5A;
        return bytes;
    }
};

// A custom music defaults to 44100 Hz stereo 16-bit, format 5, and its Channels and Bits fields
// drive GetFormat.
TEST(TCustomMusicTest, HasNoEngineMusicYetAnswersSafely) {
    const Ref<Tone> tone = NewObject<Tone>();
    EXPECT_EQ(tone->Music, nullptr);
    EXPECT_EQ(tone->GetSampleRate(), 44100);
    EXPECT_EQ(tone->GetChannels(), 2);
    EXPECT_EQ(tone->GetBits(), 16);
    EXPECT_EQ(tone->GetFormat(), 5);
    tone->Channels = 1;
    tone->Bits = 8;
    EXPECT_EQ(tone->GetFormat(), 1);

    // Nothing to forward to: 0 and no effect.
    EXPECT_EQ(tone->Seek(100, 1), 0);
    EXPECT_EQ(tone->IsSeekable(), 0);
    EXPECT_EQ(tone->GetLength(1), 0);
    EXPECT_EQ(tone->GetPosition(0), 0);
    EXPECT_EQ(tone->GetStatus(), 0);
    EXPECT_EQ(tone->GetLoopMode(), 0);
    EXPECT_EQ(tone->SetLoopMode(1), 0);
    tone->SetStatus(1);

    uint8_t bytes[3] = {};
    // CustomMusicFillBuffer reaches Tone's FillBuffer and returns its count; a null music gives 0.
    EXPECT_EQ(CustomMusicFillBuffer(tone, bytes, 3), 3);
    EXPECT_EQ(bytes[2], 0x5A);
    EXPECT_EQ(CustomMusicFillBuffer(nullptr, bytes, 3), 0);
    EXPECT_EQ(TCustomMusic::Loader(nullptr, "x"), nullptr);
    EXPECT_EQ(CueMusic(tone, 0), nullptr) << "no engine music to cue";
}

}  // namespace
