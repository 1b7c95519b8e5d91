/*
 * Checks the non-GUI system services: FileType, truncation and degree trigonometry, NewArray, and
 * the Notify and DebugLog routes, which go through handlers the tests replace. Handlers here
 * capture locals by reference, so each test sets its handler back to nullptr before those locals
 * end.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "DebugLog.h"
#include "FileType.h"
#include "HeadlessHome.h"
#include "Maths.h"
#include "NewArray.h"
#include "Notify.h"
#include "TestSupport.h"

namespace {

TEST(FileType, TellsFilesFromFoldersAndNothing) {
    testsupport::TempDir dir;
    const std::string utf8File = dir.file("\xd0\x9c\xd1\x83\xd0\xb7\xd1\x8b\xd0\xba\xd0\xb0.wav");
    testsupport::WriteFileBytes(utf8File, {1, 2, 3});
    testsupport::WriteFileBytes(dir.file("empty.wav"), {});
    ::mkdir(dir.file("folder.flac").c_str(), 0700);
    ::mkfifo(dir.file("pipe.ogg").c_str(), 0600);

    struct Case {
        std::string path;
        int32_t type;
    };
    // FileType gives 1 for regular files, even empty ones, and 2 for folders, the temporary
    // directory included. It gives 0 for a missing path, a FIFO, an empty path, and a path with an
    // embedded NUL.
    for (const Case& c : {Case{utf8File, 1}, Case{dir.file("empty.wav"), 1}, Case{dir.file("folder.flac"), 2},
                          Case{dir.path(), 2}, Case{dir.file("missing.wav"), 0}, Case{dir.file("pipe.ogg"), 0},
                          Case{"", 0}, Case{utf8File + std::string(1, '\0') + ".txt", 0}}) {
        EXPECT_EQ(FileType(c.path), c.type) << c.path;
    }
}

TEST(Maths, TruncatesTowardZeroAndWorksInDegrees) {
    struct Case {
        double value;
        int32_t truncated;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Values truncate toward zero, and -0.5 gives 0. Out-of-range values clamp to the 32-bit
    // limits, and NaN gives 0.
    for (const Case& c : {Case{1023.999, 1023}, Case{-6.99, -6}, Case{-0.5, 0}, Case{2048.0, 2048},
                          Case{1e12, 2147483647}, Case{-1e12, -2147483647 - 1}, Case{nan, 0}}) {
        EXPECT_EQ(TruncateToInt(c.value), c.truncated) << c.value;
    }
    // The angle is in degrees: 7 · cos 6° ≈ 7 · 0.99452 ≈ 6.9617.
    EXPECT_NEAR(CosDegrees(6.0) * 7.0, 6.9617, 1e-4);
    EXPECT_NEAR(SinDegrees(126.0) * 6.0, 4.8541, 1e-4);
    EXPECT_NEAR(SinDegrees(246.0) * 6.0, -5.4813, 1e-4);
    // The tight tolerance requires exact results at right and straight angles.
    EXPECT_NEAR(SinDegrees(90.0), 1.0, 1e-15);
    EXPECT_NEAR(CosDegrees(180.0), -1.0, 1e-15);
}

TEST(NewArray, IsZeroedAndOfItsLength) {
    const std::vector<float> floats = NewArray<float>(2048);
    EXPECT_EQ(floats.size(), 2048u);
    for (float f : floats) ASSERT_EQ(f, 0.0f);
    // A negative length gives an empty vector.
    EXPECT_TRUE(NewArray<int32_t>(-1).empty());
}

TEST(Notify, IsCaptionedWithTheApplicationTitle) {
    struct Notice {
        std::string caption, text;
        bool serious;
    };
    std::vector<Notice> notices;
    SetNotifyHandler([&](const std::string& caption, const std::string& text, bool serious) {
        notices.push_back({caption, text, serious});
    });
    // AppTitle becomes every notice's caption, and a notice without a second argument is not
    // serious.
    AppTitle = "ZODI PHASEWELL V1.0 By Velmar Audio";
    Notify("Unable to find streammix audio driver \"X\"");
    Notify("serious", 1);
    SetNotifyHandler(nullptr);

    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].caption, "ZODI PHASEWELL V1.0 By Velmar Audio");
    EXPECT_EQ(notices[0].text, "Unable to find streammix audio driver \"X\"");
    EXPECT_FALSE(notices[0].serious);
    EXPECT_TRUE(notices[1].serious);
}

TEST(DebugLog, WritesNowhereUntilASinkIsSet) {
    std::vector<std::string> lines;
    // Lines logged before a sink is set, or after it is cleared, go nowhere.
    DebugLog("unseen");
    SetDebugLogSink([&](const std::string& text) { lines.push_back(text); });
    DebugLog("Window mywin wants to be closed");
    SetDebugLogSink(nullptr);
    DebugLog("unseen");
    EXPECT_EQ(lines, (std::vector<std::string>{"Window mywin wants to be closed"}));
}

}  // namespace
