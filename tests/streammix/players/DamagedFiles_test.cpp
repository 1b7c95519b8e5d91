// Truncated and bit-flipped copies of one valid file of each format, offered
// to the loaders in registry order (FLAC, WAV, Ogg Vorbis, tracker modules)
// and, when one accepts, played, looped and sought. Meant for the sanitizer
// build: any read outside a buffer, leak or double free there fails it. Here
// every call must end, every fill stay within its request in whole frames,
// and a rejected stream stay usable for the next loader.

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "DumbPlayer.h"
#include "FlacFixtures.h"
#include "FlacPlayer.h"
#include "OggFixtures.h"
#include "OggPlayer.h"
#include "TestSupport.h"
#include "TrackerModuleFixtures.h"
#include "WavBytes.h"
#include "WavPlayer.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

// Every loader in turn, as the registry offers a stream; a loader that
// refuses must leave the stream open and readable from byte 0.
IStreamMixMusic* LoadAny(IStreamMixStream* stream, const Bytes& bytes, bool dumbMayLeak) {
    const auto usable = [&] {
        uint8_t first = 0;
        EXPECT_EQ(stream->Seek(0), 0);
        EXPECT_EQ(stream->Read(&first, 1), bytes.empty() ? 0 : 1);
        if (!bytes.empty()) {
            EXPECT_EQ(first, bytes[0]);
        }
    };
    if (IStreamMixMusic* music = StreamMix_FlacLoader(stream)) return music;
    usable();
    if (IStreamMixMusic* music = StreamMix_WavLoader(stream)) return music;
    usable();
    if (IStreamMixMusic* music = StreamMix_OggLoader(stream)) return music;
    usable();
#if defined(__SANITIZE_ADDRESS__)
    // DUMB's own readers drop blocks on some damaged modules.
    std::unique_ptr<__lsan::ScopedDisabler> dumbsLeaks;
    if (dumbMayLeak) dumbsLeaks = std::make_unique<__lsan::ScopedDisabler>();
#else
    (void)dumbMayLeak;
#endif
    IStreamMixMusic* music = StreamMix_DumbLoader(stream);
    if (music == nullptr) usable();
    return music;
}

// Fills as a channel would, a bounded number of times, checking each result.
void Play(IStreamMixMusic& music, int32_t loopMode, int fills) {
    const int32_t frameBytes = music.BytesPerFrame();
    for (int i = 0; i < fills && music.status != 0; ++i) {
        music.loopMode = loopMode;
        music.playRate = 1.0;
        const int32_t request = i % 3 == 0 ? 4096 : 1002;
        Bytes buffer(static_cast<size_t>(request) + 64, 0xA5);
        const int32_t got = music.FillBuffer(buffer.data(), request);
        ASSERT_GE(got, 0);
        ASSERT_LE(got, request);
        if (frameBytes > 0) {
            ASSERT_EQ(got % frameBytes, 0);
        }
        for (size_t b = static_cast<size_t>(request); b < buffer.size(); ++b) ASSERT_EQ(buffer[b], 0xA5);
    }
}

void Exercise(IStreamMixMusic& music) {
    music.Retain();
    music.status = 1;
    Play(music, 0, 48);
    music.status = 1;
    Play(music, 1, 48);
    for (const auto& [target, unit] : {std::pair{music.length / 2, 0}, {-1, 1}, {INT32_MAX, 1}, {3, 5}, {1, 1}}) {
        music.status = 1;
        music.Seek(target, unit);
        music.status = 1;
        Play(music, 1, 4);
    }
    music.Release();
}

// `count` copies of `good`: cut at offsets that favour the header, and (when
// `flip`) with a few bits flipped, half of them within the first 256 bytes.
std::vector<Bytes> Mutants(const Bytes& good, int count, uint32_t seed, bool flip) {
    std::mt19937 random(seed);
    std::vector<Bytes> out;
    for (int i = 0; i < count; ++i) {
        const size_t span = (i % 2 == 0) ? std::min<size_t>(good.size(), 256) : good.size();
        if (!flip || i % 4 == 0) {
            out.emplace_back(good.begin(), good.begin() + static_cast<long>(random() % span));
            continue;
        }
        Bytes bytes = good;
        const int flips = 1 + static_cast<int>(random() % 8);
        for (int f = 0; f < flips; ++f) bytes[random() % span] ^= static_cast<uint8_t>(1u << (random() % 8));
        out.push_back(std::move(bytes));
    }
    return out;
}

struct Source {
    std::string name;
    Bytes bytes;
    // DUMB's readers drop blocks on some damaged modules.
    bool module = false;
};

std::vector<Source> ValidFiles(const testsupport::TempDir& dir) {
    using namespace wavbytes;
    std::vector<Source> files;
    files.push_back({"wav", Riff({Fmt(1, 2, 44100, 16), {"LIST", Ramp(9)}, Data(Ramp(6000)), {"id3 ", Ramp(40)}})});
    files.push_back({"flac", flacfixtures::MakeFixture(dir, "f", 0.3, 2, 16, "", false).bytes});
    files.push_back({"ogg", oggtest::MakeOgg(dir, "o", 44100, 2, 88200, 5).bytes});
    files.push_back({"mod", trackerfixtures::MakeMod({}), true});
    files.push_back({"xm", trackerfixtures::MakeXm({}), true});
    files.push_back({"s3m", trackerfixtures::MakeS3m({}), true});
    files.push_back({"it", trackerfixtures::MakeIt({}), true});
    return files;
}

TEST(DamagedFiles, EveryLoaderRefusesANullStream) {
    EXPECT_EQ(StreamMix_FlacLoader(nullptr), nullptr);
    EXPECT_EQ(StreamMix_WavLoader(nullptr), nullptr);
    EXPECT_EQ(StreamMix_OggLoader(nullptr), nullptr);
    EXPECT_EQ(StreamMix_DumbLoader(nullptr), nullptr);
}

TEST(DamagedFiles, EveryLoaderRefusesOrPlaysSafely) {
    testsupport::TempDir dir;
    const std::string path = dir.file("mutant");
    uint32_t seed = 1;
    for (const Source& source : ValidFiles(dir)) {
        int accepted = 0;
        for (const Bytes& bytes : Mutants(source.bytes, 64, seed++, true)) {
            SCOPED_TRACE(source.name + ", " + std::to_string(bytes.size()) + " bytes, seed " + std::to_string(seed));
            for (bool fromFile : {false, true}) {
                IStreamMixStream* stream;
                if (fromFile) {
                    testsupport::WriteFileBytes(path, bytes);
                    stream = StreamMix_OpenFileStream(path.c_str());
                } else {
                    stream = StreamMix_OpenMemoryStream(bytes.data(), static_cast<int32_t>(bytes.size()));
                }
                ASSERT_NE(stream, nullptr);
                IStreamMixMusic* music = LoadAny(stream, bytes, source.module);
                if (music == nullptr) {
                    StreamMix_CloseStream(stream);
                    continue;
                }
                ++accepted;
                Exercise(*music);  // the last release closes the stream
            }
        }
        // Some bit flips are harmless: each format still gets played here.
        EXPECT_GT(accepted, 0) << source.name;
    }
}

}  // namespace
