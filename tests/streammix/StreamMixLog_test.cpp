/*
 * Checks the log switch and the log overloads. A switch other than exactly 1 prints nothing, but
 * the value is still stored as given. Each line that is printed is "StreamMix: " followed by the
 * label and the value.
 */
#include "StreamMixLog.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

using testsupport::LogCapture;

TEST(StreamMixLog, WritesNothingUnlessTheSwitchIsExactlyOne) {
    StreamMix_SetDebug(2);
    testing::internal::CaptureStdout();
    StreamMixLog("hidden");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(DebugEnabled, 2);
    StreamMix_SetDebug(0);
}

TEST(StreamMixLog, EveryOverloadAppendsItsValueDirectly) {
    LogCapture log;
    StreamMixLog("plain");
    StreamMixLog("AllocChannel #=", int32_t{3});
    StreamMixLog("short=", int16_t{-7});
    StreamMixLog("long=", 123456789L);
    StreamMixLog("char:", 'x');
    StreamMixLog("float=", 0.5f);
    // Doubles print with six significant digits, so 1234567.0 comes out as 1.23457e+06, while 0.1
    // stays short.
    StreamMixLog("double=", 1234567.0);
    StreamMixLog("double=", 0.1);
    // The string_view value is the only one set off from its label by a space.
    StreamMixLog("ERROR=", std::string_view("STATE"));
    // A string_view passed alone keeps its embedded NUL byte, so the expected line is built with
    // an explicit length of 19.
    StreamMixLog(std::string_view("nul\0byte", 8));
    const std::vector<std::string> expected = {
        "StreamMix: plain",
        "StreamMix: AllocChannel #=3",
        "StreamMix: short=-7",
        "StreamMix: long=123456789",
        "StreamMix: char:x",
        "StreamMix: float=0.5",
        "StreamMix: double=1.23457e+06",
        "StreamMix: double=0.1",
        "StreamMix: ERROR= STATE",
        std::string("StreamMix: nul\0byte", 19),
    };
    EXPECT_EQ(log.Lines(), expected);
}
