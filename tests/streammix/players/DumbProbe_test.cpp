// Modules that crash or hang DUMB. Read in-process, as the loader read them
// before it probed, they kill or hold the process (shown in a forked run);
// through the loader they are refused with the ordinary lines, the stream
// stays usable and the process lives on.

#include "DumbProbe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "DumbPlayer.h"
#include "DumbPlayerTesting.h"
#include "TestSupport.h"
#include "TrackerModuleFixtures.h"

using testsupport::LogCapture;
using testsupport::TempDir;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Flipped(Bytes bytes, size_t at, uint8_t bits) {
    bytes.at(at) ^= bits;
    return bytes;
}

struct Damaged {
    const char* name;
    Bytes bytes;
};

// Each found by flipping bits of the fixtures; the fault is DUMB's.
std::vector<Damaged> DamagedModules() {
    return {
        // Bit 7 of a byte of row 51's first note marks a packed note: the
        // pattern data slips, and dumb_read_xm faults while running through
        // the song.
        {"xm that crashes the reader", Flipped(trackerfixtures::MakeXm(), 345 + 51 * 20 + 1, 0x80)},
        // The pattern's offset moved 4 bytes on: dumb_read_it never returns.
        {"it that hangs the reader", Flipped(trackerfixtures::MakeIt(), 198, 0x04)},
        // The sample's rate made enormous (bit 30): the S3M reads, and
        // rendering it never returns.
        {"s3m that hangs the renderer", Flipped(trackerfixtures::MakeS3m(), 147, 0x40)},
    };
}

// The loader's reading without the probe: the readers in order, then the
// renderer for two seconds. Returns only if DUMB survived.
void ReadAndRenderInProcess(const Bytes& bytes) {
    DUMBFILE* file = nullptr;
    DUH* module = nullptr;
    for (DumbModuleReader reader : kDumbReaders) {
        if (file != nullptr) dumbfile_close(file);
        file = dumbfile_open_memory(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        module = reader(file);
        if (module != nullptr) break;
    }
    if (module == nullptr) return;
    DUH_SIGRENDERER* renderer = duh_start_sigrenderer(module, 0, 2, 0);
    short pcm[2 * 1024];
    for (int block = 0; renderer != nullptr && block < 88; ++block)
        duh_render(renderer, 16, 0, 1.0f, 1.4860771f, 1024, pcm);
    duh_end_sigrenderer(renderer);
    unload_duh(module);
    dumbfile_close(file);
}

// An XM whose sample does not loop. For a note whose sample loops, DUMB's XM
// reader reads a little outside its own blocks: unnoticed in an ordinary
// heap, a fault under AddressSanitizer when the block lies at the start of
// its region (as in a young process), and the probe then rightly refuses the
// module. Without the loop the XM reads alike in every build.
Bytes XmWithoutLoop() {
    Bytes xm = trackerfixtures::MakeXm();
    xm[xm.size() - 64 - 22 - 4] &= 0xFC;  // the sample's type: no loop
    return xm;
}

bool DidNotFinishCleanly(int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); }

}  // namespace

TEST(DumbProbeDeathTest, DamagedModulesCrashOrHangDumbInProcess) {
    for (const Damaged& module : DamagedModules()) {
        SCOPED_TRACE(module.name);
        // A hang is cut off after 5 s by the alarm's default action.
        EXPECT_EXIT(
            {
                alarm(5);
                ReadAndRenderInProcess(module.bytes);
                _exit(0);
            },
            DidNotFinishCleanly, "");
    }
}

TEST(DumbProbe, DamagedModulesAreRejectedWithTheOrdinaryLinesAndTheStreamStaysUsable) {
    TempDir dir;
    for (const Damaged& module : DamagedModules()) {
        SCOPED_TRACE(module.name);
        const std::string path = dir.file("damaged");
        testsupport::WriteFileBytes(path, module.bytes);
        for (bool fromFile : {true, false}) {
            SCOPED_TRACE(fromFile ? "file" : "memory");
            IStreamMixStream* stream =
                fromFile ? StreamMix_OpenFileStream(path.c_str())
                         : StreamMix_OpenMemoryStream(module.bytes.data(), int32_t(module.bytes.size()));
            ASSERT_NE(stream, nullptr);
            LogCapture log;
            EXPECT_EQ(StreamMix_DumbLoader(stream), nullptr);
            std::vector<std::string> expected;
            if (fromFile) {
                expected = {"StreamMix: Dumb Loader...", "StreamMix: Dumb File Loader..."};
            } else {
                expected = {"StreamMix: Dumb Loader...", "StreamMix: CMEM SEEK", "StreamMix: Dumb Memory Loader..."};
            }
            expected.push_back("StreamMix: Dumb rejected");
            expected.push_back("StreamMix: ~DumbPlayer");
            EXPECT_EQ(log.Lines(), expected);

            EXPECT_EQ(stream->Seek(0), 0);
            Bytes again(module.bytes.size());
            EXPECT_EQ(stream->Read(again.data(), int32_t(again.size())), int32_t(again.size()));
            EXPECT_EQ(again, module.bytes);
            StreamMix_CloseStream(stream);
        }
    }
    // Still here, and still loading good modules.
    const Bytes good = XmWithoutLoop();
    dumbtesting::PlayerPtr player = dumbtesting::Playing(good, 0);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(dumbtesting::Fill(*player, 4096).size(), 4096u);
}

TEST(DumbProbe, NamesTheReaderThatReadTheModuleFromMemoryOrADescriptorItLeavesInPlace) {
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t reader;
    };
    const Case cases[] = {
        {"it", trackerfixtures::MakeIt(), 0},
        {"xm", XmWithoutLoop(), 1},
        {"mod", trackerfixtures::MakeMod(), 2},
        {"s3m", trackerfixtures::MakeS3m(), 3},
        {"garbage", Bytes(5000, 0x3C), -1},
        {"empty", Bytes(), -1},
        {"xm cut short", [] { Bytes xm = XmWithoutLoop(); xm.resize(400); return xm; }(), -1},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildProbeSource memory;
        memory.data = c.bytes.empty() ? reinterpret_cast<const uint8_t*>("") : c.bytes.data();
        memory.size = int32_t(c.bytes.size());
        EXPECT_EQ(DumbProbeModule(memory), c.reader);

        const std::string path = dir.file(c.name);
        testsupport::WriteFileBytes(path, c.bytes);
        ChildProbeSource file;
        file.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(file.fd, 0);
        ASSERT_EQ(lseek(file.fd, 3, SEEK_SET), 3);
        EXPECT_EQ(DumbProbeModule(file), c.reader);
        EXPECT_EQ(lseek(file.fd, 0, SEEK_CUR), 3);
        close(file.fd);
    }
    EXPECT_EQ(DumbProbeModule(ChildProbeSource{}), -1);  // no source at all
}
