/*
 * Checks the byte-oriented string helpers: splitting, finding, comparing, ASCII-only lowercasing,
 * concatenation, and copying to a C string that must be released with FreeMemory.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HeadlessHome.h"
#include "Strings.h"

namespace {

TEST(Strings, SplitKeepsEveryPieceEmptyOnesToo) {
    struct Case {
        std::string text, separator;
        std::vector<std::string> pieces;
    };
    // n separators give n+1 pieces, so "::a::::b::" has 4 separators and gives 5 pieces. An empty
    // separator returns the whole text as one piece.
    const Case cases[] = {
        {"incbin::fft", "::", {"incbin", "fft"}},
        {"x::incbin::name::rest", "::", {"x", "incbin", "name", "rest"}},
        {"::a::::b::", "::", {"", "a", "", "b", ""}},
        {"", ",", {""}},
        {",", ",", {"", ""}},
        {"a,b", "", {"a,b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringSplit(c.text, c.separator), c.pieces) << '"' << c.text << "\" at \"" << c.separator << '"';
    }
}

TEST(Strings, FindGivesTheByteIndexOrMinusOne) {
    EXPECT_EQ(StringFind("C:/x/incbin::fft", "incbin::"), 5);
    // The third argument is a start index: searching "abcabc" from 2 finds "bc" at 4. A negative
    // start acts as 0, and a start past the end gives -1.
    EXPECT_EQ(StringFind("abcabc", "bc", 2), 4);
    EXPECT_EQ(StringFind("abc", "bc", -7), 1);
    EXPECT_EQ(StringFind("abc", "x"), -1);
    EXPECT_EQ(StringFind("abc", "a", 4), -1);
    // An empty needle is found at the start index, including the end index 3.
    EXPECT_EQ(StringFind("abc", "", 3), 3);
}

TEST(Strings, CompareIsCaseSensitiveAndLowerTouchesAsciiOnly) {
    EXPECT_EQ(StringCompare("wav", "wav"), 0);
    EXPECT_NE(StringCompare("WAV", "wav"), 0);
    EXPECT_LT(StringCompare("ab", "abc"), 0);
    // The first byte, 0xC3, is above 'z' only when compared unsigned.
    EXPECT_GT(StringCompare("\xc3\xa9", "z"), 0) << "bytes compare unsigned";
    // Only ASCII letters change, and the bytes of multibyte characters stay as they are.
    EXPECT_EQ(StringToLower("StreamMix RtAudio \xc3\x89T\xc3\x89"), "streammix rtaudio \xc3\x89t\xc3\x89");
    EXPECT_EQ(ConcatStrings("All Files", ":*"), "All Files:*");
}

TEST(Strings, CStringKeepsUtf8BytesUnchanged) {
    // A path with Cyrillic, CJK and an emoji: every byte must survive.
    const std::string path = "/music/\xd0\x9c\xd1\x83\xd0\xb7\xd1\x8b\xd0\xba\xd0\xb0/\xe6\x97\xa5\xe6\x9c\xac/\xf0\x9f\x8e\xb5.flac";
    char* copy = ToCString(path);
    EXPECT_EQ(std::string(copy), path);
    FreeMemory(copy);

    char* empty = ToCString("");
    EXPECT_STREQ(empty, "");
    FreeMemory(empty);
}

}  // namespace
