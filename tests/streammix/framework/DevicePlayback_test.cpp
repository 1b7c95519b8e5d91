// End to end through the module operations and the sound server: tracks
// played with PlayMusic on the "StreamMix RtAudio" driver, recorded from the
// null sink's monitor. The recording must hold the track's own samples (as
// the sink stores them, in 16 bits) wherever it is not silent: a dropout
// under load shows as a silent gap, after which the track goes on from the
// point where it was or a little later (the server drops what came too
// late); nothing else is allowed.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../output/SoundServer.h"
#include "../players/FlacFixtures.h"
#include "../players/OggFixtures.h"
#include "../players/TrackerModuleFixtures.h"
#include "../players/WavBytes.h"
#include "StreamMixOperations.h"
#include "TMusicFormats.h"
#include "TStreamMixRtAudioDriver.h"
#include "TString.h"
#include "TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kRate = 44100;
// The mix turns a 16-bit sample s into s / 32767; the sink stores 16 bits.
constexpr double kTolerance = 2.0 / 32768.0;

void Sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

class DevicePlaybackTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        InitRtAudioModule();
        InitFlacModule();
        InitWavModule();
        InitOggModule();
        InitDumbModule();
    }

    void SetUp() override {
        ASSERT_TRUE(soundserver::ServerAnswers()) << soundserver::NoServerHelp();
        ASSERT_EQ(SetAudioDriver("StreamMix RtAudio"), 1);
        ASSERT_EQ(soundserver::SinkInputs().size(), 1u) << "the engine's output stream";
    }
    void TearDown() override { RtAudioDriverInstance->Shutdown(); }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir_.file(name);
        testsupport::WriteFileBytes(path, bytes);
        return path;
    }

    testsupport::TempDir dir_;
};

struct Comparison {
    size_t matched = 0;     // non-silent frames equal to the track's, in order
    size_t mismatched = 0;  // non-silent frames found nowhere after the last match
};

bool Near(const float* recorded, const int16_t* source) {
    return std::fabs(recorded[0] - source[0] / 32767.0) <= kTolerance &&
           std::fabs(recorded[1] - source[1] / 32767.0) <= kTolerance;
}

bool Silent(const float* frame) { return std::fabs(frame[0]) <= kTolerance && std::fabs(frame[1]) <= kTolerance; }

// Walks the recording along the track: each non-silent frame must be the
// track frame that follows the last one matched, or begin a run of 32 frames
// that matches the track further on (the track going on after a gap).
Comparison Compare(const std::vector<float>& recording, const std::vector<int16_t>& track) {
    const long frames = static_cast<long>(recording.size() / 2);
    const long trackFrames = static_cast<long>(track.size() / 2);
    constexpr long kRun = 32;
    Comparison result;
    long next = 0;  // the track frame after the last one matched
    for (long i = 0; i < frames; ++i) {
        const float* frame = &recording[2 * i];
        if (result.matched > 0 && next < trackFrames && Near(frame, &track[2 * next])) {
            ++result.matched;
            ++next;
            continue;
        }
        if (Silent(frame)) continue;
        long found = -1;
        for (long j = next; found < 0 && i + kRun <= frames && j + kRun <= trackFrames; ++j) {
            long k = 0;
            while (k < kRun && Near(&recording[2 * (i + k)], &track[2 * (j + k)])) ++k;
            if (k == kRun) found = j;
        }
        if (found >= 0) {
            ++result.matched;
            next = found + 1;
        } else {
            ++result.mismatched;
        }
    }
    return result;
}

std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Plays the file and records one second of it from a little after the start.
std::vector<float> PlayAndRecord(const std::string& path) {
    Ref<TStreamMixChannel> channel = PlayMusic(NewString(path), 0);
    EXPECT_NE(channel, nullptr) << path;
    if (!channel) return {};
    Sleep(200);
    std::vector<float> recording = soundserver::RecordMonitor(kRate);
    StopChannel(channel);
    return recording;
}

TEST_F(DevicePlaybackTest, WavFlacAndOggPlayTheirOwnSamples) {
    // Three seconds of noise that differs everywhere, so every alignment is unique.
    std::vector<int16_t> noise(2 * 3 * kRate);
    uint32_t seed = 99;
    for (int16_t& s : noise) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<int16_t>(static_cast<int32_t>(seed >> 16) - 32768) / 2;
    }
    wavbytes::Bytes pcm;
    for (int16_t s : noise) wavbytes::Put16(pcm, static_cast<uint16_t>(s));
    const flacfixtures::Fixture flac = flacfixtures::MakeFixture(dir_, "tone", 3.0, 2, 16, "");
    const oggtest::OggFile ogg = oggtest::MakeOgg(dir_, "sweep", kRate, 2, 3 * kRate, 5);

    struct Row {
        std::string path;
        std::vector<int16_t> track;
    };
    const std::vector<Row> rows = {
        {Write("noise.wav", wavbytes::Riff({wavbytes::Fmt(1, 2, kRate, 16), wavbytes::Data(pcm)})), noise},
        {flac.path, flac.pcm},
        {ogg.path, Samples(ogg.reference)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        const std::vector<float> recording = PlayAndRecord(row.path);
        ASSERT_EQ(recording.size(), 2u * kRate);
        const Comparison c = Compare(recording, row.track);
        EXPECT_EQ(c.mismatched, 0u);

        EXPECT_GT(c.matched, recording.size() / 2 / 2) << "at least half of the second is the track";
    }
}

TEST_F(DevicePlaybackTest, AModuleIsAudibleAndEndsWithTheSong) {
    const std::string path = Write("song.it", trackerfixtures::MakeIt());  // one second
    Ref<TStreamMixChannel> channel = PlayMusic(NewString(path), 0);
    ASSERT_NE(channel, nullptr);
    const std::vector<float> recording = soundserver::RecordMonitor(3 * kRate);
    ASSERT_EQ(recording.size(), 2u * 3 * kRate);

    long lastSound = -1;
    size_t audible = 0;
    for (size_t i = 0; i < recording.size() / 2; ++i) {
        if (Silent(&recording[2 * i])) continue;
        ++audible;
        lastSound = static_cast<long>(i);
    }
    EXPECT_GT(audible, static_cast<size_t>(kRate / 4)) << "the song is heard";
    EXPECT_LT(lastSound, 2 * kRate) << "and silence follows its end";
    // It has ended: the channel stopped by itself.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while (channel->Playing() != 0 && Clock::now() < deadline) Sleep(20);
    EXPECT_EQ(channel->Playing(), 0);
}

}  // namespace
