#pragma once

// FLAC files made at test time with sox and the flac tool, with the flac
// tool's own decoding of each as the reference PCM.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FlacPlayer.h"
#include "IStreamMixStream.h"
#include "TestSupport.h"

namespace flacfixtures {

using testsupport::RunCommand;
using testsupport::ShellQuote;

// A FLAC file and, for the formats the player plays, its reference PCM:
// signed 16-bit little-endian stereo as `flac -d` writes it raw.
struct Fixture {
    std::string path;
    std::vector<uint8_t> bytes;
    std::vector<int16_t> pcm;  // interleaved, left first; empty unless decoded
    int64_t frames = 0;        // pcm.size() / 2
};

// Makes `name`.flac from a sox synth of `seconds` at 44.1 kHz (left a sine,
// right white noise, so that the two channels and every position differ),
// `channels` channels of `bits` bits, encoded with the extra `flacOptions`.
// When `decode` is set the reference PCM is read back with `flac -d`.
inline Fixture MakeFixture(const testsupport::TempDir& dir, const std::string& name, double seconds, int channels,
                           int bits, const std::string& flacOptions, bool decode = true) {
    Fixture fixture;
    const std::string wav = dir.file(name + ".wav");
    fixture.path = dir.file(name + ".flac");
    const std::string raw = dir.file(name + ".raw");
    const std::string synth = channels == 2 ? "synth " + std::to_string(seconds) + " sine 440 whitenoise"
                                            : "synth " + std::to_string(seconds) + " whitenoise";
    EXPECT_TRUE(RunCommand("sox -R -n -r 44100 -c " + std::to_string(channels) + " -b " + std::to_string(bits) +
                           " -e signed -D " + ShellQuote(wav) + " " + synth + " vol 0.5"));
    EXPECT_TRUE(RunCommand("flac -s -f " + flacOptions + " -o " + ShellQuote(fixture.path) + " " + ShellQuote(wav)));
    fixture.bytes = testsupport::ReadFileBytes(fixture.path);
    if (decode) {
        EXPECT_TRUE(RunCommand("flac -s -f -d --force-raw-format --endian=little --sign=signed -o " + ShellQuote(raw) +
                               " " + ShellQuote(fixture.path)));
        const std::vector<uint8_t> rawBytes = testsupport::ReadFileBytes(raw);
        fixture.pcm.resize(rawBytes.size() / 2);
        std::memcpy(fixture.pcm.data(), rawBytes.data(), fixture.pcm.size() * 2);
        fixture.frames = static_cast<int64_t>(fixture.pcm.size() / 2);
    }
    return fixture;
}

// STREAMINFO's 36-bit total-samples field, which the flac tool writes at
// bytes 21 (low nibble) to 25 of the file.
inline void SetTotalSamples(std::vector<uint8_t>& flac, uint64_t total) {
    flac[21] = static_cast<uint8_t>((flac[21] & 0xF0) | ((total >> 32) & 0x0F));
    for (int i = 0; i < 4; ++i) flac[22 + i] = static_cast<uint8_t>(total >> (8 * (3 - i)));
}

// STREAMINFO's 3-bit channel count (minus one), bits 3..1 of byte 20.
inline void SetStreamInfoChannels(std::vector<uint8_t>& flac, int channels) {
    flac[20] = static_cast<uint8_t>((flac[20] & 0xF1) | (((channels - 1) & 7) << 1));
}

// The player as the loader makes it from a memory stream over `bytes`
// (which must outlive it), or null when the loader rejects the stream; in
// that case the stream is closed here.
struct Loaded {
    FlacPlayer* player = nullptr;
    IStreamMixStream* stream = nullptr;
};

inline Loaded LoadFromMemory(const std::vector<uint8_t>& bytes) {
    Loaded loaded;
    loaded.stream = StreamMix_OpenMemoryStream(bytes.data(), static_cast<int32_t>(bytes.size()));
    loaded.player = StreamMix_FlacLoader(loaded.stream);
    if (loaded.player == nullptr) StreamMix_CloseStream(loaded.stream);
    return loaded;
}

// Holds one reference to a player, released at the end of the scope.
class PlayerRef {
public:
    explicit PlayerRef(FlacPlayer* player) : player_(player) {
        if (player_ != nullptr) player_->Retain();
    }
    ~PlayerRef() {
        if (player_ != nullptr) player_->Release();
    }
    PlayerRef(const PlayerRef&) = delete;
    PlayerRef& operator=(const PlayerRef&) = delete;
    FlacPlayer* operator->() const { return player_; }
    FlacPlayer* get() const { return player_; }
    explicit operator bool() const { return player_ != nullptr; }

private:
    FlacPlayer* player_;
};

// Fills in requests of `request` bytes (less for the last, so that no more
// than `samples` samples are asked for) until they have come or a fill
// returns 0, checking that each result is whole frames within the request.
// Returns the samples delivered.
inline std::vector<int16_t> Pull(FlacPlayer& player, size_t samples, int32_t request = 4096) {
    std::vector<int16_t> out;
    std::vector<uint8_t> buffer(static_cast<size_t>(request));
    while (out.size() < samples) {
        const size_t left = (samples - out.size()) * 2;
        const int32_t asked = left < static_cast<size_t>(request) ? static_cast<int32_t>(left) : request;
        const int32_t got = player.FillBuffer(buffer.data(), asked);
        EXPECT_GE(got, 0);
        EXPECT_LE(got, asked);
        EXPECT_EQ(got % 4, 0) << "a result of part of a frame";
        if (got <= 0) break;
        const size_t n = static_cast<size_t>(got) / 2;
        const size_t old = out.size();
        out.resize(old + n);
        std::memcpy(out.data() + old, buffer.data(), n * 2);
    }
    return out;
}

// The reference from frame `from` on, `frames` frames long (clamped).
inline std::vector<int16_t> Slice(const Fixture& fixture, int64_t from, int64_t frames) {
    const int64_t end = std::min(fixture.frames, from + frames);
    return std::vector<int16_t>(fixture.pcm.begin() + from * 2, fixture.pcm.begin() + end * 2);
}

// The index of the first sample where two PCM runs differ, or -1.
inline int64_t FirstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return static_cast<int64_t>(i);
    return a.size() == b.size() ? -1 : static_cast<int64_t>(n);
}

}  // namespace flacfixtures
