#pragma once

// Ogg Vorbis fixtures made at test time: sox synthesises the PCM, oggenc
// encodes it, oggdec -R decodes the result to raw 16-bit signed
// little-endian PCM, the reference the player must match byte for byte.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "IStreamMixStream.h"
#include "OggPlayer.h"
#include "TestSupport.h"

namespace oggtest {

struct OggFile {
    std::string path;
    std::vector<uint8_t> bytes;      // the encoded file
    std::vector<uint8_t> reference;  // oggdec -R of the file
};

// Writes `frames` frames of a sweep (and pink noise on a second channel, the
// same on every run) at `rate` Hz into <name>.wav in `dir`.
inline std::string MakeWav(const testsupport::TempDir& dir, const std::string& name, int rate, int channels,
                           int frames) {
    using testsupport::ShellQuote;
    const std::string wav = dir.file(name + ".wav");
    const std::string voices = channels == 1 ? "sine 300-3000" : "sine 300-3000 pinknoise";
    const bool made = testsupport::RunCommand("sox -R -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                                              " -n -b 16 " + ShellQuote(wav) + " synth " + std::to_string(frames) +
                                              "s " + voices + " vol 0.5");
    EXPECT_TRUE(made) << "sox failed for " << name;
    return wav;
}

// Decodes `path` with oggdec -R.
inline std::vector<uint8_t> OggdecRaw(const std::string& path) {
    const std::string raw = path + ".raw";
    EXPECT_TRUE(testsupport::RunCommand("oggdec -Q -R -o " + testsupport::ShellQuote(raw) + " " +
                                        testsupport::ShellQuote(path)));
    return testsupport::ReadFileBytes(raw);
}

// Encodes `wav` to <name>.ogg with the given stream serial.
inline OggFile EncodeOgg(const testsupport::TempDir& dir, const std::string& name, const std::string& wav,
                         int serial) {
    using testsupport::ShellQuote;
    OggFile ogg;
    ogg.path = dir.file(name + ".ogg");
    EXPECT_TRUE(testsupport::RunCommand("oggenc -Q -q 3 --serial " + std::to_string(serial) + " -o " +
                                        ShellQuote(ogg.path) + " " + ShellQuote(wav)));
    ogg.bytes = testsupport::ReadFileBytes(ogg.path);
    ogg.reference = OggdecRaw(ogg.path);
    return ogg;
}

// Encodes a synthesised signal to <name>.ogg with the given stream serial.
inline OggFile MakeOgg(const testsupport::TempDir& dir, const std::string& name, int rate, int channels, int frames,
                       int serial) {
    return EncodeOgg(dir, name, MakeWav(dir, name, rate, channels, frames), serial);
}

// Writes `bytes` to <name>.ogg and decodes it with oggdec as the reference.
inline OggFile OggFromBytes(const testsupport::TempDir& dir, const std::string& name, std::vector<uint8_t> bytes) {
    OggFile ogg;
    ogg.path = dir.file(name + ".ogg");
    ogg.bytes = std::move(bytes);
    testsupport::WriteFileBytes(ogg.path, ogg.bytes);
    ogg.reference = OggdecRaw(ogg.path);
    return ogg;
}

// The loader over a file stream of the fixture, or over a memory stream of
// its bytes (which the fixture keeps alive). Null when rejected; the stream
// is then closed here.
inline OggPlayer* Load(const OggFile& ogg, bool fromMemory) {
    IStreamMixStream* stream =
        fromMemory ? StreamMix_OpenMemoryStream(ogg.bytes.data(), static_cast<int32_t>(ogg.bytes.size()))
                   : StreamMix_OpenFileStream(ogg.path.c_str());
    if (stream == nullptr) return nullptr;
    OggPlayer* player = StreamMix_OggLoader(stream);
    if (player == nullptr) StreamMix_CloseStream(stream);
    return player;
}

// Fills in requests of `request` bytes (cycling through `requests` when
// given) until the music ends, `limit` bytes have come, or 100,000 calls
// have been made; returns what was delivered.
inline std::vector<uint8_t> Drain(IStreamMixMusic& music, const std::vector<int32_t>& requests, size_t limit) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> block;
    for (size_t call = 0; call < 100000 && music.status != 0 && out.size() < limit; ++call) {
        const int32_t request = requests[call % requests.size()];
        block.assign(static_cast<size_t>(request), 0);
        const int32_t got = music.FillBuffer(block.data(), request);
        EXPECT_GE(got, 0);
        EXPECT_LE(got, request);
        out.insert(out.end(), block.begin(), block.begin() + got);
    }
    return out;
}

}  // namespace oggtest
