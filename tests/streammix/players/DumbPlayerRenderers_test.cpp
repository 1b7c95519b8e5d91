// The player's calls into DUMB, watched: this executable defines the DUMB
// functions below, which take precedence over the library's and forward to
// it, recording the readers tried, the renderers started and ended, the
// renderer duh_render is running on, and failing renderer starts on request.
// The loader's probe child runs these too, on its own copy of the trace: it
// reports the readers it tries through a file, and refusals are made in the
// test's own process only.

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "DumbPlayer.h"
#include "DumbPlayerTesting.h"
#include "TestSupport.h"
#include "TrackerModuleFixtures.h"

using dumbtesting::Fill;
using dumbtesting::LoadFromMemory;
using dumbtesting::Playing;
using dumbtesting::PlayerPtr;
using testsupport::LogCapture;
using trackerfixtures::SongShape;

namespace {

struct DumbTrace {
    std::vector<std::string> readers;
    std::vector<long> startTimes;           // of duh_start_sigrenderer
    std::set<DUH_SIGRENDERER*> live;        // started, not yet ended
    std::set<DUMBFILE*> openFiles;         // opened by the player, not yet closed
    DUH_SIGRENDERER* rendering = nullptr;   // duh_render runs on it
    int endedWhileRendering = 0;
    int endedUnknown = 0;                   // ended twice, or never started here
    int unloads = 0;
    int failNextStarts = 0;                 // renderer starts to refuse

    void Reset() { *this = DumbTrace(); }
} trace;

template <typename Function>
Function Real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

const pid_t testProcess = getpid();
int childReaders = -1;  // a file where a probe child writes the readers it tries

DUH* Read(const char* name, const char* symbol, DUMBFILE* file) {
    if (getpid() == testProcess) {
        trace.readers.push_back(name);
    } else if (childReaders >= 0) {
        const std::string line = std::string(name) + "\n";
        [[maybe_unused]] const ssize_t written = write(childReaders, line.data(), line.size());
    }
    return Real<DUH* (*)(DUMBFILE*)>(symbol)(file);
}

DUMBFILE* Opened(DUMBFILE* file) {
    if (file != nullptr) trace.openFiles.insert(file);
    return file;
}

DUH_SIGRENDERER* Started(DUH_SIGRENDERER* renderer) {
    if (renderer != nullptr) trace.live.insert(renderer);
    return renderer;
}

bool RefuseStart() {
    if (trace.failNextStarts <= 0 || getpid() != testProcess) return false;
    --trace.failNextStarts;
    return true;
}

}  // namespace

extern "C" {

DUH* dumb_read_it(DUMBFILE* f) { return Read("it", "dumb_read_it", f); }
DUH* dumb_read_xm(DUMBFILE* f) { return Read("xm", "dumb_read_xm", f); }
DUH* dumb_read_mod(DUMBFILE* f) { return Read("mod", "dumb_read_mod", f); }
DUH* dumb_read_s3m(DUMBFILE* f) { return Read("s3m", "dumb_read_s3m", f); }

DUMBFILE* dumbfile_open_memory(const char* data, long size) {
    return Opened(Real<DUMBFILE* (*)(const char*, long)>("dumbfile_open_memory")(data, size));
}

DUMBFILE* dumbfile_open_stdfile(FILE* file) {
    return Opened(Real<DUMBFILE* (*)(FILE*)>("dumbfile_open_stdfile")(file));
}

int dumbfile_close(DUMBFILE* file) {
    // DUMB closes files of its own through here too (its MOD reader does).
    if (file != nullptr) trace.openFiles.erase(file);
    return Real<int (*)(DUMBFILE*)>("dumbfile_close")(file);
}

DUH_SIGRENDERER* duh_start_sigrenderer(DUH* duh, int sig, int channels, long pos) {
    if (RefuseStart()) return nullptr;
    trace.startTimes.push_back(pos);
    return Started(Real<DUH_SIGRENDERER* (*)(DUH*, int, int, long)>("duh_start_sigrenderer")(duh, sig, channels, pos));
}

DUH_SIGRENDERER* dumb_it_start_at_order(DUH* duh, int channels, int order) {
    if (RefuseStart()) return nullptr;
    return Started(Real<DUH_SIGRENDERER* (*)(DUH*, int, int)>("dumb_it_start_at_order")(duh, channels, order));
}

long duh_render(DUH_SIGRENDERER* renderer, int bits, int unsign, float volume, float delta, long size, void* out) {
    DUH_SIGRENDERER* outer = trace.rendering;
    trace.rendering = renderer;
    const long frames = Real<long (*)(DUH_SIGRENDERER*, int, int, float, float, long, void*)>("duh_render")(
        renderer, bits, unsign, volume, delta, size, out);
    trace.rendering = outer;
    return frames;
}

void duh_end_sigrenderer(DUH_SIGRENDERER* renderer) {
    if (renderer != nullptr) {
        if (renderer == trace.rendering) ++trace.endedWhileRendering;
        if (trace.live.erase(renderer) == 0) ++trace.endedUnknown;
    }
    Real<void (*)(DUH_SIGRENDERER*)>("duh_end_sigrenderer")(renderer);
}

void unload_duh(DUH* duh) {
    if (duh != nullptr) ++trace.unloads;
    Real<void (*)(DUH*)>("unload_duh")(duh);
}

}  // extern "C"

namespace {

class DumbRenderers : public testing::Test {
protected:
    void SetUp() override { trace.Reset(); }
    void TearDown() override {
        // Whatever each test did, every renderer and DUMB file has been ended
        // or closed exactly once, none under duh_render.
        EXPECT_TRUE(trace.live.empty());
        EXPECT_TRUE(trace.openFiles.empty());
        EXPECT_EQ(trace.endedWhileRendering, 0);
        EXPECT_EQ(trace.endedUnknown, 0);
    }
};

SongShape QuarterSecond() {
    SongShape shape;
    shape.breakRow = 15;
    return shape;
}

SongShape Orders(int orders) {
    SongShape shape;
    shape.orders = orders;
    return shape;
}

}  // namespace

TEST_F(DumbRenderers, TheProbeTriesTheReadersInOrderItXmModS3mAndOnlyTheOneThatReadItRunsHere) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<std::string> readers;
    };
    const Case cases[] = {
        {"it", trackerfixtures::MakeIt(), {"it"}},
        {"xm", trackerfixtures::MakeXm(), {"it", "xm"}},
        {"mod", trackerfixtures::MakeMod(), {"it", "xm", "mod"}},
        {"s3m", trackerfixtures::MakeS3m(), {"it", "xm", "mod", "s3m"}},
        {"garbage", std::vector<uint8_t>(700, 0x55), {"it", "xm", "mod", "s3m"}},
    };
    testsupport::TempDir dir;
    const std::string childLog = dir.file("child-readers");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("song");
        testsupport::WriteFileBytes(path, c.bytes);
        for (bool fromFile : {false, true}) {
            SCOPED_TRACE(fromFile ? "file" : "memory");
            trace.readers.clear();
            childReaders = open(childLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
            ASSERT_GE(childReaders, 0);
            const int unloadsBefore = trace.unloads;
            IStreamMixStream* stream = fromFile ? StreamMix_OpenFileStream(path.c_str())
                                                : StreamMix_OpenMemoryStream(c.bytes.data(), int32_t(c.bytes.size()));
            PlayerPtr player(StreamMix_DumbLoader(stream));
            close(childReaders);
            childReaders = -1;

            const std::vector<uint8_t> childBytes = testsupport::ReadFileBytes(childLog);
            std::istringstream childLines(std::string(childBytes.begin(), childBytes.end()));
            std::vector<std::string> probed;
            for (std::string line; std::getline(childLines, line);) probed.push_back(line);
            EXPECT_EQ(probed, c.readers);

            const bool accepted = player != nullptr;
            EXPECT_EQ(accepted, std::string(c.name) != "garbage");
            // Read here only once the probe has read it, and only by the
            // reader that read it there: none for garbage.
            EXPECT_EQ(trace.readers, accepted ? std::vector<std::string>{c.readers.back()} : std::vector<std::string>{});
            if (!accepted) StreamMix_CloseStream(stream);
            player.reset();
            EXPECT_EQ(trace.unloads - unloadsBefore, accepted ? 1 : 0);
        }
    }
}

TEST_F(DumbRenderers, SeeksStartTheRendererAtTheTruncatedClockTime) {
    const std::vector<uint8_t> bytes = trackerfixtures::MakeMod(Orders(2));  // two seconds
    PlayerPtr player = LoadFromMemory(bytes);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(trace.startTimes, std::vector<long>{0});
    struct Case {
        int32_t target, unit;
        long time;
        int32_t position;
    };
    const Case cases[] = {
        {1, 2, 65, 176},                // 44 frames
        {1000, 2, 65535, 176400},       // one unit short of a second
        {6, 0, 1, 4},                   // frame 1
        {44101, 1, 65537, 176404},
        {-7, 1, 0, 0},
        {INT32_MAX, 1, 131071, 352800},  // clamped to the song's 88,200 frames
        {INT32_MAX, 2, 131071, 352800},
    };
    for (const Case& c : cases) {
        trace.startTimes.clear();
        EXPECT_EQ(player->Seek(c.target, c.unit), c.position) << c.target << " unit " << c.unit;
        EXPECT_EQ(trace.startTimes, std::vector<long>{c.time}) << c.target << " unit " << c.unit;
    }
    trace.startTimes.clear();
    for (int32_t unit : {3, 4, 6}) player->Seek(100, unit);
    EXPECT_TRUE(trace.startTimes.empty());
}

TEST_F(DumbRenderers, ReplacedRenderersAreEndedOnceAndNeverWhileRendering) {
    // Seeks between fills, and ends of a song that does not loop, whose loop
    // callback seeks from inside duh_render. TearDown checks the trace.
    const std::vector<uint8_t> bytes = trackerfixtures::MakeIt(QuarterSecond());
    PlayerPtr player = Playing(bytes, 0);
    ASSERT_NE(player, nullptr);
    int ends = 0;
    for (int round = 0; round < 30; ++round) {
        switch (round % 3) {
        case 0: player->Seek(10000 + round, 1); break;
        case 1: player->Seek(0, 5); break;
        case 2: player->Seek(200, 2); break;
        }
        for (int call = 0; call < 60 && player->status == 1; ++call) Fill(*player, 1024);
        ends += player->status == 0;
        EXPECT_EQ(trace.live.size(), 1u);
        player->status = 1;
    }
    EXPECT_EQ(ends, 30);
    player.reset();
    EXPECT_EQ(trace.unloads, 1);
}

TEST_F(DumbRenderers, ASeekWhoseRendererCannotStartKeepsTheOldRendererAndPosition) {
    // IT: two loads of an XM need not render alike (DUMB's XM reader leaves
    // some instrument state to whatever the heap held).
    const std::vector<uint8_t> bytes = trackerfixtures::MakeIt(Orders(2));
    PlayerPtr player = Playing(bytes, 1);
    PlayerPtr control = Playing(bytes, 1);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(control, nullptr);
    Fill(*player, 4 * 20000);
    Fill(*control, 4 * 20000);
    const int32_t position = player->position;
    const int32_t row = player->GetPosition(4);

    for (int32_t unit : {0, 1, 2, 5}) {
        trace.failNextStarts = 1;
        EXPECT_EQ(player->Seek(1, unit), position) << unit;
        EXPECT_EQ(trace.failNextStarts, 0) << unit;
        EXPECT_EQ(player->position, position);
        EXPECT_EQ(player->GetPosition(4), row);
        EXPECT_EQ(player->GetPosition(5), 0);
    }
    // Not silenced: it plays on exactly as if nothing had been asked.
    EXPECT_EQ(Fill(*player, 4096), Fill(*control, 4096));
    EXPECT_EQ(player->position, control->position);
}

TEST_F(DumbRenderers, AnEndWhoseRewindCannotStartRunsOnInsteadOfFallingSilent) {
    const std::vector<uint8_t> bytes = trackerfixtures::MakeS3m(QuarterSecond());
    PlayerPtr player = Playing(bytes, 0);
    ASSERT_NE(player, nullptr);
    for (int call = 0; call < 43; ++call) Fill(*player, 1024);  // 11,008 of 11,025 frames
    trace.failNextStarts = 1;
    EXPECT_EQ(Fill(*player, 1024).size(), 1024u);  // on from the restart point
    EXPECT_EQ(trace.failNextStarts, 0);
    EXPECT_EQ(player->status, 0);  // still ends the channel's playing
    player->status = 1;
    const std::vector<uint8_t> next = Fill(*player, 1024);
    EXPECT_EQ(next.size(), 1024u);
    EXPECT_NE(next, std::vector<uint8_t>(1024, 0));
}

TEST_F(DumbRenderers, ALoaderWhoseRendererCannotStartRejectsAndReleasesTheModuleOnce) {
    const std::vector<uint8_t> bytes = trackerfixtures::MakeIt();
    IStreamMixStream* stream = StreamMix_OpenMemoryStream(bytes.data(), int32_t(bytes.size()));
    trace.failNextStarts = 1;
    LogCapture log;
    EXPECT_EQ(StreamMix_DumbLoader(stream), nullptr);
    const std::vector<std::string> expected = {"StreamMix: Dumb Loader...", "StreamMix: CMEM SEEK",
                                               "StreamMix: Dumb Memory Loader...", "StreamMix: Dumb rejected",
                                               "StreamMix: ~DumbPlayer"};
    EXPECT_EQ(log.Lines(), expected);
    EXPECT_EQ(trace.unloads, 1);
    EXPECT_EQ(stream->Seek(0), 0);
    StreamMix_CloseStream(stream);
}
