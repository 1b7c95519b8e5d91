/*
 * Fills the embedded text at compile time by repeating one comment line until kFftSourceTextBytes
 * characters are written.
 */
#include "FftSourceText.h"

namespace {

// One comment line repeated, cut to the size.
constexpr std::array<char, kFftSourceTextBytes> MakeText() {
    constexpr char kLine[] = "/* fft: the FFT command tool's source text is embedded here. */\n";
    // The count leaves out the line's terminating zero, so no zero byte is copied into the text.
    constexpr int32_t kLineBytes = sizeof(kLine) - 1;
    std::array<char, kFftSourceTextBytes> text{};
    // Taking i modulo kLineBytes wraps back to the line's start, so the last copy is cut short.
    for (int32_t i = 0; i < kFftSourceTextBytes; ++i) text[i] = kLine[i % kLineBytes];
    return text;
}

}  // namespace

extern const std::array<char, kFftSourceTextBytes> kFftSourceText = MakeText();
