// WAV files written by sox: each plays exactly the bytes sox itself decodes
// from it to raw; sox's extensible and float files are refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestSupport.h"
#include "WavPlayer.h"

using testsupport::LogCapture;
using testsupport::RunCommand;
using testsupport::ShellQuote;
using Bytes = std::vector<uint8_t>;

namespace {

// One file for sox to write: its rate, channels and bits go to sox's -r, -c and -b options.
struct Made {
    int32_t rate, channels, bits;
    const char* type;  // sox's output type: "wav" or "wavpcm" (plain PCM even above 16 bits)
};

// Makes `name`.wav with sox and `name`.raw, sox's own decode of it.
bool MakeWav(const testsupport::TempDir& dir, const std::string& name, const Made& m, const std::string& encoding = "") {
    const std::string wav = dir.file(name + ".wav"), raw = dir.file(name + ".raw");
    // Stereo files get two tones, so the two channels hold different samples; every file lasts
    // 0.25 s.
    const std::string synth = m.channels == 2 ? "synth 0.25 sine 440 sine 660" : "synth 0.25 sine 440";
    // The first command writes the WAV and the second has sox decode it to headerless raw bytes,
    // which are the expected playback. `encoding` is pasted straight after the bits, so it must
    // begin with a space.
    return RunCommand("sox -n -r " + std::to_string(m.rate) + " -c " + std::to_string(m.channels) + " -b " +
                      std::to_string(m.bits) + encoding + " -t " + m.type + " " + ShellQuote(wav) + " " + synth) &&
           RunCommand("sox " + ShellQuote(wav) + " -t raw " + ShellQuote(raw));
}

// There are twelve plain files (three rates, one and two channels, 8 and 16 bits) and two 24-bit
// ones.
TEST(WavPlayerSox, PlainPcmFilesPlayExactlyTheirDataChunk) {
    std::vector<Made> files;
    for (int32_t rate : {22050, 44100, 48000})
        for (int32_t channels : {1, 2})
            for (int32_t bits : {8, 16}) files.push_back({rate, channels, bits, "wav"});
    // The 24-bit files use "wavpcm" so the format chunk stays plain PCM and the loader accepts it.
    files.push_back({44100, 1, 24, "wavpcm"});
    files.push_back({48000, 2, 24, "wavpcm"});

    testsupport::TempDir dir;
    for (const Made& m : files) {
        const std::string name = std::to_string(m.rate) + "-" + std::to_string(m.channels) + "-" + std::to_string(m.bits);
        SCOPED_TRACE(name);
        ASSERT_TRUE(MakeWav(dir, name, m));
        const Bytes raw = testsupport::ReadFileBytes(dir.file(name + ".raw"));
        ASSERT_FALSE(raw.empty());

        IStreamMixStream* stream = StreamMix_OpenFileStream(dir.file(name + ".wav").c_str());
        ASSERT_NE(stream, nullptr);
        LogCapture log;
        IStreamMixMusic* music = StreamMix_WavLoader(stream);
        const std::vector<std::string> lines = log.Lines();
        ASSERT_NE(music, nullptr);
        // samples= is the data chunk's byte count, not its frames. start@=44 expects the data to
        // follow a 16-byte format chunk with no chunk between them.
        const std::vector<std::string> expected = {
            "StreamMix: Wav Loader...", "StreamMix: Wav accepted! samples=" + std::to_string(raw.size()),
            "StreamMix: channels=" + std::to_string(m.channels), "StreamMix: freq=" + std::to_string(m.rate),
            "StreamMix: start@=44"};
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(music->GetBits(), m.bits);
        // GetLength(0) is a length in bytes, so it must equal the raw decode's size.
        EXPECT_EQ(music->GetLength(0), static_cast<int32_t>(raw.size()));

        Bytes played;
        uint8_t buffer[1024];
        // The loop stops when the player ends, or once it has delivered more than the raw size. A
        // player that never ends therefore cannot hang the test, and its extra bytes make the
        // comparison fail.
        while (music->status != 0 && played.size() <= raw.size()) {
            const int32_t got = music->FillBuffer(buffer, sizeof buffer);
            played.insert(played.end(), buffer, buffer + got);
        }
        EXPECT_EQ(played, raw);
        FreeWavPlayer(music);
    }
}

TEST(WavPlayerSox, ExtensibleAndFloatFilesAreRefused) {
    const struct {
        const char* name;
        Made made;
        const char* encoding;
    } cases[] = {
        {"24-bit extensible", {48000, 2, 24, "wav"}, ""},
        {"32-bit float", {44100, 2, 32, "wav"}, " -e floating-point"},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases reuse the name "f", so each sox run overwrites the previous file.
        ASSERT_TRUE(MakeWav(dir, "f", c.made, c.encoding));
        IStreamMixStream* stream = StreamMix_OpenFileStream(dir.file("f.wav").c_str());
        ASSERT_NE(stream, nullptr);
        LogCapture log;
        // The ~WavPlayer line shows that a player was built and destroyed. The stream it was given
        // stays open, so the test closes it below.
        EXPECT_EQ(StreamMix_WavLoader(stream), nullptr);
        EXPECT_EQ(log.Lines(), (std::vector<std::string>{"StreamMix: Wav Loader...",
                                                          "StreamMix: Wav rejected - compression not supported",
                                                          "StreamMix: ~WavPlayer"}));
        StreamMix_CloseStream(stream);
    }
}

}  // namespace
