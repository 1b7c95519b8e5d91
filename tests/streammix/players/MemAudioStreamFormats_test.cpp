// Each format player decoded into memory by a memory channel gives exactly
// the bytes that the same player gives when filled directly.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "../MemAudioStreamTesting.h"
#include "DumbPlayer.h"
#include "FlacFixtures.h"
#include "FlacPlayer.h"
#include "IStreamMixStream.h"
#include "MemAudioStream.h"
#include "OggFixtures.h"
#include "OggPlayer.h"
#include "TestSupport.h"
#include "TrackerModuleFixtures.h"
#include "WavPlayer.h"

namespace {

using Loader = std::function<IStreamMixMusic*(IStreamMixStream*)>;

// The loader's music over a memory stream of `bytes`, with one reference
// taken; null when rejected.
IStreamMixMusic* Load(const Loader& loader, const std::vector<uint8_t>& bytes) {
    IStreamMixStream* stream = StreamMix_OpenMemoryStream(bytes.data(), static_cast<int32_t>(bytes.size()));
    IStreamMixMusic* music = loader(stream);
    if (music == nullptr) {
        StreamMix_CloseStream(stream);
        return nullptr;
    }
    music->Retain();
    return music;
}

// Everything the music delivers from its start, asked for as the channel
// asks (the tracker player's last second depends on the request size), up
// to its first short fill.
std::vector<uint8_t> FillDirectly(IStreamMixMusic& music) {
    music.loopMode = 0;
    music.status = 1;
    std::vector<uint8_t> out;
    std::vector<uint8_t> block(MemAudioStream::kChunkBytes);
    for (int32_t got = MemAudioStream::kChunkBytes; got == MemAudioStream::kChunkBytes;) {
        got = music.FillBuffer(block.data(), MemAudioStream::kChunkBytes);
        if (got > 0) out.insert(out.end(), block.begin(), block.begin() + got);
    }
    return out;
}

}  // namespace

TEST(MemAudioStreamFormatsTest, MemoryHoldsWhatEachPlayerDelivers) {
    testsupport::TempDir dir;
    trackerfixtures::SongShape song;
    song.orders = 3;
    song.channels = 8;
    song.breakRow = 37;  // a length that is no whole number of chunks
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        Loader loader;
    };
    const Case cases[] = {
        {"wav", testsupport::ReadFileBytes(oggtest::MakeWav(dir, "wav", 44100, 2, 57331)),
         [](IStreamMixStream* s) { return StreamMix_WavLoader(s); }},
        {"flac", flacfixtures::MakeFixture(dir, "flac", 2.1, 2, 16, "", false).bytes,
         [](IStreamMixStream* s) { return StreamMix_FlacLoader(s); }},
        {"ogg", oggtest::MakeOgg(dir, "ogg", 44100, 2, 75001, 7).bytes,
         [](IStreamMixStream* s) { return StreamMix_OggLoader(s); }},
        {"module", trackerfixtures::MakeIt(song), [](IStreamMixStream* s) { return StreamMix_DumbLoader(s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IStreamMixMusic* direct = Load(c.loader, c.file);
        IStreamMixMusic* decoded = Load(c.loader, c.file);
        ASSERT_NE(direct, nullptr);
        ASSERT_NE(decoded, nullptr);
        const std::vector<uint8_t> expected = FillDirectly(*direct);
        ASSERT_GT(expected.size(), 4u * MemAudioStream::kChunkBytes);
        ASSERT_NE(expected.size() % MemAudioStream::kChunkBytes, 0u);

        std::vector<uint8_t> memory(expected.size());  // exactly: nothing may be written past it
        MemAudioStream* channel = StreamMix_CreateMemAudioStream(decoded, memory.data());
        ASSERT_NE(channel, nullptr);
        ASSERT_TRUE(memtest::WaitFinished(*channel));
        EXPECT_EQ(channel->writePointer, memory.data() + memory.size());
        EXPECT_TRUE(memory == expected);
        EXPECT_EQ(channel->GetLength(5), direct->GetLength(5)) << "units past 2 are the music's";
        EXPECT_EQ(DeleteMemAudioStream(channel), 1);
        direct->Release();
        decoded->Release();
    }
}
