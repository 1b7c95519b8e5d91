#include "FuzzTargets.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ChannelList.h"
#include "DumbPlayer.h"
#include "FlacPlayer.h"
#include "IStreamMixChannel.h"
#include "IStreamMixMusic.h"
#include "IStreamMixSound.h"
#include "IStreamMixStream.h"
#include "OggPlayer.h"
#include "WavPlayer.h"

namespace streammixfuzz {
namespace {

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "streammix fuzz: %s\n", what);
    std::abort();
}

// ---- Playing a music as a channel would ----

// Odd request sizes, so that frames and decoder blocks straddle requests.
constexpr int32_t kRequests[] = {1021, 4096, 7, 333, 2049, 1, 8191, 4};
constexpr int32_t kLargestRequest = 8191;
constexpr size_t kGuardBytes = 32;
constexpr uint8_t kGuard = 0xA5;
// Bounds on one pass (about 1.5 s of CD audio), so that a long song, or a
// music that never ends, costs a bounded time per input.
constexpr int64_t kMaxPassBytes = 256 << 10;
constexpr int kMaxPassFills = 2048;
// Fills in a row that deliver nothing before a pass gives up on a music that
// keeps status 1 (damaged data).
constexpr int kMaxEmptyFills = 8;
// Frames before the end where the looping pass starts.
constexpr int32_t kLoopLeadFrames = 4096;

struct Format {
    int32_t sampleRate, channels, bits, length;
    bool operator==(const Format& o) const {
        return sampleRate == o.sampleRate && channels == o.channels && bits == o.bits && length == o.length;
    }
};

Format FormatOf(IStreamMixMusic& music) { return {music.sampleRate, music.channels, music.bits, music.length}; }

// Fills until the music ends (or the pass's bounds), as a channel does:
// status and loop mode written before each fill.
void PlayPass(IStreamMixMusic& music, int32_t loopMode, int64_t maxBytes) {
    const Format format = FormatOf(music);
    const int32_t frameBytes = music.BytesPerFrame();
    std::vector<uint8_t> buffer(kLargestRequest + kGuardBytes);
    int64_t total = 0;
    int empty = 0;
    for (int i = 0; i < kMaxPassFills && total < maxBytes && empty < kMaxEmptyFills; ++i) {
        if (music.status == 0) break;
        music.loopMode = loopMode;
        music.playRate = 1.0;
        const int32_t request = kRequests[i % (sizeof kRequests / sizeof kRequests[0])];
        std::fill(buffer.begin(), buffer.begin() + request + kGuardBytes, kGuard);
        const int32_t got = music.FillBuffer(buffer.data(), request);
        Check(got >= 0 && got <= request, "a fill delivers between 0 and the bytes asked for");
        if (frameBytes > 0) Check(got % frameBytes == 0, "a fill delivers whole frames");
        for (size_t b = 0; b < kGuardBytes; ++b)
            Check(buffer[static_cast<size_t>(request) + b] == kGuard, "a fill writes nothing past its request");
        Check(FormatOf(music) == format, "the format stays as loaded while the music plays");
        total += got;
        empty = got == 0 ? empty + 1 : 0;
    }
}

void SeekThenPlay(IStreamMixMusic& music, int32_t target, int32_t unit, int64_t playBytes) {
    music.status = 1;
    music.Seek(target, unit);
    music.status = 1;
    PlayPass(music, 0, playBytes);
}

// Plays an accepted music whole, seeks it about (the end and the last frame
// again after playing to the end among the targets), and loops it past its end.
void Exercise(IStreamMixMusic& music) {
    music.Retain();
    const Format format = FormatOf(music);
    const int32_t frames = music.BytesPerFrame() > 0 ? music.length / music.BytesPerFrame() : 0;

    music.status = 1;
    PlayPass(music, 0, kMaxPassBytes);

    const struct {
        int32_t target, unit;
        int64_t play;
    } seeks[] = {
        {music.length / 2, 0, 8192},  {0, 1, 8192},           {frames - 1, 1, kMaxPassBytes},
        {frames, 1, kMaxPassBytes},   {frames - 1, 1, 4096},  {-1, 1, 4096},
        {INT32_MAX, 1, 4096},         {3, 5, 4096},           {1, 2, 4096},
        {music.length, 0, 4096},      {frames / 3, 1, 4096},
        {frames - 30, 1, 0},          {frames / 2, 1, 4096},  // a seek right after one into the last block
        {frames + 1, 1, 4096},
    };
    for (const auto& s : seeks) {
        SeekThenPlay(music, s.target, s.unit, s.play);
        Check(FormatOf(music) == format, "the format stays as loaded after a seek");
    }

    // Looping: from shortly before the end, over it and on, within the
    // pass's bounds (a long song would not reach its end from the start).
    music.status = 1;
    music.Seek(std::max(0, frames - kLoopLeadFrames), 1);
    music.status = 1;
    PlayPass(music, 1, std::min<int64_t>(kMaxPassBytes, 2 * int64_t{std::max(0, music.length.load())} + 16384));
    music.Release();
}

// ---- Loaders ----

using Loader = IStreamMixMusic* (*)(IStreamMixStream*);

IStreamMixMusic* Flac(IStreamMixStream* s) { return StreamMix_FlacLoader(s); }
IStreamMixMusic* Wav(IStreamMixStream* s) { return StreamMix_WavLoader(s); }
IStreamMixMusic* Ogg(IStreamMixStream* s) { return StreamMix_OggLoader(s); }
IStreamMixMusic* Module(IStreamMixStream* s) { return StreamMix_DumbLoader(s); }

// A refused stream is still the caller's, open and readable from byte 0:
// all of its bytes, as they are.
void CheckStillReadable(IStreamMixStream& stream, const uint8_t* data, size_t size) {
    Check(stream.Seek(0) == 0, "a refused stream seeks back to byte 0");
    std::vector<uint8_t> bytes(size);
    uint8_t past = 0;
    Check(stream.Read(bytes.data(), static_cast<int32_t>(size)) == static_cast<int32_t>(size) &&
              stream.Read(&past, 1) == 0,
          "a refused stream still reads all of its bytes, and no more");
    Check(std::equal(data, data + size, bytes.begin()), "a refused stream reads its own bytes from byte 0");
}

void LoadInOrder(const uint8_t* data, size_t size, std::initializer_list<Loader> loaders) {
    if (size > static_cast<size_t>(INT32_MAX)) return;
    IStreamMixStream* stream = StreamMix_OpenMemoryStream(data, static_cast<int32_t>(size));
    for (Loader load : loaders) {
        stream->Seek(0);
        if (IStreamMixMusic* music = load(stream)) {
            Exercise(*music);  // the last release closes the stream
            return;
        }
        CheckStillReadable(*stream, data, size);
    }
    StreamMix_CloseStream(stream);
}

// ---- The in-memory sound through the global mix ----

// Reads settings from the front of the input; zeros once it runs out.
class Settings {
public:
    Settings(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
    int32_t I32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(U8()) << (8 * i);
        return static_cast<int32_t>(v);
    }
    float F32() {
        const int32_t bits = I32();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // A value from a short table of telling ones, or (table index 0) raw bits.
    float Pick(const std::vector<float>& table) {
        const uint8_t which = U8();
        return which % (table.size() + 1) == 0 ? F32() : table[which % (table.size() + 1) - 1];
    }
    const uint8_t* Rest() const { return data_ + std::min(at_, size_); }
    size_t RestSize() const { return size_ - std::min(at_, size_); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

void CheckBlock(const float* samples, size_t count, const char* what) {
    for (size_t k = 0; k < count; ++k) Check(std::isfinite(samples[k]) && samples[k] >= -1.0f && samples[k] <= 1.0f, what);
}

}  // namespace

void WavLoader(const uint8_t* data, size_t size) { LoadInOrder(data, size, {Wav}); }
void FlacLoader(const uint8_t* data, size_t size) { LoadInOrder(data, size, {Flac}); }
void OggLoader(const uint8_t* data, size_t size) { LoadInOrder(data, size, {Ogg}); }
void ModuleLoader(const uint8_t* data, size_t size) { LoadInOrder(data, size, {Module}); }
void AllLoaders(const uint8_t* data, size_t size) { LoadInOrder(data, size, {Flac, Wav, Ogg, Module}); }

void SoundMix(const uint8_t* data, size_t size) {
    Settings in(data, size);
    static const int32_t kBits[] = {8, 16, 32, 24, 0, 64};
    const int32_t channels = in.U8() % 4;
    const int32_t bits = kBits[in.U8() % 6];
    static const int32_t kRates[] = {44100, 22050, 11025, 48000, 8000, 96000, 1, 0, -44100};
    const uint8_t rateChoice = in.U8();
    const int32_t rate = rateChoice < 9 ? kRates[rateChoice] : in.I32();
    const int32_t flags = in.U8();
    const float volume = in.Pick({1.0f, 0.5f, 0.0f, 2.0f, -1.0f, 1e30f, INFINITY, NAN});
    const float pan = in.Pick({0.0f, -0.5f, 1.0f, -1.0f, 3.0f, NAN});
    const float playRate = in.Pick({1.0f, 0.5f, 1.5f, -1.0f, 0.0f, 2.7f, -0.6f, 1e9f, -INFINITY, NAN});
    const float laterRate = in.Pick({1.0f, -1.0f, 0.0f, 0.25f, 4.0f});
    const int32_t loop = in.U8() % 3;
    const int32_t loopStart = in.U8() % 2 ? in.I32() : in.U8();
    const int32_t loopLength = in.U8() % 2 ? in.I32() : in.U8() * 4;
    const uint8_t seek = in.U8();
    const int32_t seekFrame = in.I32();
    const float adjuster = in.Pick({0.0f, 0.5f, -0.3f, 1e20f});
    const float master = in.Pick({1.0f, 0.5f, 2.0f, -1.0f, 1e30f, NAN});
    const uint8_t paused = in.U8();
    uint32_t blocks[6];
    for (uint32_t& b : blocks) b = 1 + static_cast<uint32_t>(in.U8()) * 16 + in.U8() % 16;

    // The sound reads the rest of the input in place: copied, so that it
    // owns exactly its bytes (reads past them are faults).
    const size_t pcmBytes = std::min<size_t>(in.RestSize(), INT32_MAX);
    std::vector<uint8_t> pcm(in.Rest(), in.Rest() + pcmBytes);
    IStreamMixSound* sound =
        StreamMix_CreateSound(channels, bits, rate, static_cast<int32_t>(pcm.size()), pcm.data(), flags);
    sound->Retain();
    IStreamMixChannel* channel = sound->Cue(nullptr);
    channel->SetVolume(volume);
    channel->SetPan(pan);
    channel->SetRate(playRate);
    channel->SetLoopMode(loop);
    channel->SetLoopPoints(loopStart, loopLength);
    if (seek % 2 != 0) channel->Seek(seekFrame, seek / 2 % 3);
    StreamMix_SetChannelRateAdjuster(channel, adjuster);
    StreamMix_SetMasterVolume(master);
    channel->SetPaused(paused % 4 == 0 ? 1 : 0);

    std::vector<float> out;
    std::vector<float> captured(2 * 1024, 0.0f);
    for (size_t b = 0; b < 6; ++b) {
        if (b == 3) channel->SetRate(laterRate);
        out.assign(static_cast<size_t>(blocks[b]) * 2, NAN);
        MixAllChannels(out.data(), blocks[b]);
        CheckBlock(out.data(), out.size(), "every mixed sample is finite and within [-1, 1]");
        StreamMix_RequestMixCapture(captured.data(), 1024);
        CheckBlock(captured.data(), captured.size(), "every captured sample is finite and within [-1, 1]");
        double left = 0.0, right = 0.0;
        channel->GetPeaks(left, right);
        Check(std::isfinite(left) && std::isfinite(right), "the meters are finite");
        channel->GetPosition(b % 3);
    }

    channel->Stop();
    StreamMix_FreeChannelWhenStopped(channel);  // the next mix frees it and its reference
    float last[2];
    MixAllChannels(last, 1);
    StreamMix_SetMasterVolume(1.0);
    sound->Release();
}

}  // namespace streammixfuzz
