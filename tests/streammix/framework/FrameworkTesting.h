#pragma once

// Shared by the tests of the engine's framework side: a music that counts
// the engine references it is given and given back, the loader that makes
// it from a small test container, and a fresh loader registry per test.

#include <dirent.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../MixTestHelpers.h"
#include "IStreamMixMusic.h"
#include "IStreamMixStream.h"
#include "StreamMixLoader.h"
#include "StreamMixModule.h"
#include "TBank.h"
#include "TList.h"
#include "TMusic.h"

namespace frameworktest {

// Retain and Release calls on counting musics, and their destructions.
struct RefLedger {
    std::atomic<int32_t> retains{0};
    std::atomic<int32_t> releases{0};
    std::atomic<int32_t> destroys{0};
};

// The ledger the counting loader's musics write to; tests reset it.
inline RefLedger& Ledger() {
    static RefLedger ledger;
    return ledger;
}

inline void ResetLedger() {
    Ledger().retains = 0;
    Ledger().releases = 0;
    Ledger().destroys = 0;
}

// A music over PCM it holds, as a player would be: it owns the stream it was
// loaded from (closed when destroyed), ends (status 0) after its last byte
// unless it loops, and counts every Retain, Release and its destruction in
// Ledger(). `length` may be set to understate the PCM; `maxFill` caps each
// delivery (0: no cap).
class CountingMusic final : public IStreamMixMusic {
public:
    CountingMusic(int32_t bitsPerSample, int32_t channelCount, std::vector<uint8_t> data, IStreamMixStream* owned)
        : pcm(std::move(data)), stream_(owned) {
        bits = bitsPerSample;
        channels = channelCount;
        sampleRate = 44100;
        length = static_cast<int32_t>(pcm.size());
        seekable = 1;
        status = 1;
        destroyFunction = &CountingMusic::Destroy;
    }

    void Retain() override {
        Ledger().retains.fetch_add(1);
        IStreamMixMusic::Retain();
    }
    void Release() override {
        Ledger().releases.fetch_add(1);
        IStreamMixMusic::Release();
    }

    int32_t FillBuffer(uint8_t* buffer, int32_t bytes) override {
        const int32_t frame = BytesPerFrame();
        if (bytes <= 0 || status == 0 || frame <= 0) return 0;
        int32_t want = maxFill > 0 && maxFill < bytes ? maxFill : bytes;
        want -= want % frame;
        const int32_t size = static_cast<int32_t>(pcm.size());
        int32_t delivered = 0;
        while (delivered < want) {
            int32_t pos = position;
            if (pos >= size) {
                if (loopMode == 0 || size == 0) {
                    status = 0;
                    break;
                }
                pos = 0;
            }
            const int32_t take = want - delivered < size - pos ? want - delivered : size - pos;
            std::memcpy(buffer + delivered, pcm.data() + pos, static_cast<size_t>(take));
            delivered += take;
            position = pos + take;
        }
        return delivered;
    }
    int32_t Seek(int32_t frames, int32_t) override {
        position = frames * BytesPerFrame();
        status = 1;
        return position;
    }

    std::vector<uint8_t> pcm;
    int32_t maxFill = 0;

private:
    ~CountingMusic() { StreamMix_CloseStream(stream_); }
    static void Destroy(IStreamMixMusic* music) {
        Ledger().destroys.fetch_add(1);
        delete static_cast<CountingMusic*>(music);
    }

    IStreamMixStream* stream_;
};

// The test container the counting loader reads: "CNTMUSIC", then four
// little-endian int32 (bits, channels, declared length in bytes or -1 for
// the PCM's own, most bytes per fill or 0), then the PCM to the end.
inline std::vector<uint8_t> CountingFile(int32_t bits, int32_t channels, const std::vector<uint8_t>& pcm,
                                         int32_t declaredLength = -1, int32_t maxFill = 0) {
    std::vector<uint8_t> file = {'C', 'N', 'T', 'M', 'U', 'S', 'I', 'C'};
    for (int32_t v : {bits, channels, declaredLength, maxFill})
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    file.insert(file.end(), pcm.begin(), pcm.end());
    return file;
}

// 16-bit stereo PCM of `frames` frames: frame k holds k + 1 on the left and
// -(k + 1) on the right.
inline std::vector<uint8_t> Stereo16(int32_t frames) {
    std::vector<uint8_t> pcm;
    for (int32_t k = 0; k < frames; ++k) {
        for (int32_t v : {k + 1, -(k + 1)}) {
            pcm.push_back(static_cast<uint8_t>(v & 0xFF));
            pcm.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        }
    }
    return pcm;
}

// The handle of a counting music: owns the engine reference its loader took.
class TCountingMusic final : public TMusic {
public:
    ~TCountingMusic() override { ReleaseMusic(); }

    // Accepts a counting container; rejects anything else, reading from it
    // as a real loader does.
    static Ref<TMusic> Loader(IStreamMixStream* stream, const std::string&) {
        if (stream == nullptr || stream->ReadString(8) != "CNTMUSIC") return nullptr;
        const int32_t bits = stream->ReadInt();
        const int32_t channels = stream->ReadInt();
        const int32_t declared = stream->ReadInt();
        const int32_t maxFill = stream->ReadInt();
        std::vector<uint8_t> pcm(static_cast<size_t>(stream->Size() - 24));
        if (!pcm.empty()) stream->Read(pcm.data(), static_cast<int32_t>(pcm.size()));
        auto* music = new CountingMusic(bits, channels, std::move(pcm), stream);
        if (declared >= 0) music->length = declared;
        music->maxFill = maxFill;
        return Adopt<TCountingMusic>(music, stream);
    }
};

// A fresh, empty LoaderList for the object's life (the engine module is
// brought up first); the registry before it comes back afterwards.
class ScopedLoaderList {
public:
    ScopedLoaderList() {
        InitStreamMixModule();
        saved_ = LoaderList;
        LoaderList = CreateList();
    }
    ~ScopedLoaderList() { LoaderList = saved_; }
    ScopedLoaderList(const ScopedLoaderList&) = delete;
    ScopedLoaderList& operator=(const ScopedLoaderList&) = delete;

private:
    Ref<TList> saved_;
};

// A test of the global mix (mixtest::MixTest) with a fresh loader registry
// that holds the counting loader, and a reset ledger. A test adds the
// loaders it wants after it.
class CountingMixTest : public mixtest::MixTest {
protected:
    void SetUp() override {
        mixtest::MixTest::SetUp();
        ResetLedger();
        StreamMixLoader::Create(TCountingMusic::Loader, "counting", "cnt");
    }

private:
    ScopedLoaderList registry_;
};

// A bank holding `bytes`.
inline Ref<TBank> BankOf(const std::vector<uint8_t>& bytes) {
    Ref<TBank> bank = CreateBank(static_cast<int32_t>(bytes.size()));
    if (!bytes.empty()) std::memcpy(bank->Buf(), bytes.data(), bytes.size());
    return bank;
}

// Descriptors this process has open.
inline int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) ++count;
        closedir(dir);
    }
    return count;
}

}  // namespace frameworktest
