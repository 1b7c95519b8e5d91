// End to end through the module operations and the sound server: tracks
// played with PlayMusic on the "StreamMix RtAudio" driver, recorded from the
// null sink's monitor. From its first sound on, the recording must hold the
// track's own samples (as the sink stores them, in 16 bits), frame after
// frame, without a gap, a repeat or a skip.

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
#include "RtAudioDriver.h"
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

using testsupport::Sleep;

class DevicePlaybackTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        InitRtAudioModule();
        // The buffering that plays through a busy machine's stalls from the
        // start: every frame recorded must be the track's.
        static_cast<RtAudioDriver*>(RtAudioDriverInstance->_driver)->SetStartBuffers(RtAudioOutput::kMaxBuffers);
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
    long leadingSilence = 0;  // silent frames before the track is first heard
    long matched = 0;         // frames from there on equal to the track's, in order
    long breaks = 0;          // frames from there on that are not the next track frame
};

bool Near(const float* recorded, const int16_t* source) {
    return std::fabs(recorded[0] - source[0] / 32767.0) <= kTolerance &&
           std::fabs(recorded[1] - source[1] / 32767.0) <= kTolerance;
}

bool Silent(const float* frame) { return std::fabs(frame[0]) <= kTolerance && std::fabs(frame[1]) <= kTolerance; }

// Finds where the first run of 32 recorded frames after the leading silence
// stands in the track, then walks on from there: every later frame must be
// the track frame that follows the one before it.
Comparison Compare(const std::vector<float>& recording, const std::vector<int16_t>& track) {
    const long frames = static_cast<long>(recording.size() / 2);
    const long trackFrames = static_cast<long>(track.size() / 2);
    constexpr long kRun = 32;
    Comparison result;
    while (result.leadingSilence < frames && Silent(&recording[2 * result.leadingSilence])) ++result.leadingSilence;
    const long first = result.leadingSilence;
    long at = -1;
    for (long j = 0; at < 0 && first + kRun <= frames && j + kRun <= trackFrames; ++j) {
        long k = 0;
        while (k < kRun && Near(&recording[2 * (first + k)], &track[2 * (j + k)])) ++k;
        if (k == kRun) at = j;
    }
    if (at < 0) {
        result.breaks = frames - first;
        return result;
    }
    for (long i = first; i < frames; ++i, ++at) {
        if (at < trackFrames && Near(&recording[2 * i], &track[2 * at])) {
            ++result.matched;
        } else {
            ++result.breaks;
        }
    }
    return result;
}

std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Plays the file and records one second of it from a little after the start:
// once what the output had queued on the server before (about a quarter of a
// second of the previous track) has played.
std::vector<float> PlayAndRecord(const std::string& path) {
    Ref<TStreamMixChannel> channel = PlayMusic(NewString(path), 0);
    EXPECT_NE(channel, nullptr) << path;
    if (!channel) return {};
    Sleep(500);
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
        EXPECT_EQ(c.breaks, 0) << "the track is heard whole, without a gap, repeat or skip";
        EXPECT_EQ(c.leadingSilence, 0) << "the recording starts inside the track";
        EXPECT_EQ(c.matched, kRate);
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
