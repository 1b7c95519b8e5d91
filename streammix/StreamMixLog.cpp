/*
 * Writes debug lines to standard output only while DebugEnabled is exactly 1. Text and character
 * overloads pass their pieces straight to WriteLine, while number overloads first format the value
 * into a short buffer. WriteLine emits the prefix, the pieces and a newline under one stdout lock,
 * then flushes.
 */
#include "StreamMixLog.h"

#include <cstdio>
#include <initializer_list>

streammix::Relaxed<int32_t> DebugEnabled{0};

void StreamMix_SetDebug(int32_t value) { DebugEnabled = value; }

namespace {

constexpr std::string_view kPrefix = "StreamMix: ";

bool LogOn() { return DebugEnabled == 1; }

// Writes one whole line under the stdout lock: the prefix, the pieces, newline.
void WriteLine(std::initializer_list<std::string_view> pieces) {
    flockfile(stdout);
    fwrite_unlocked(kPrefix.data(), 1, kPrefix.size(), stdout);
    for (std::string_view piece : pieces) fwrite_unlocked(piece.data(), 1, piece.size(), stdout);
    putc_unlocked('\n', stdout);
    fflush_unlocked(stdout);
    funlockfile(stdout);
}

template <typename... Args>
void WriteFormatted(std::string_view text, const char* format, Args... args) {
    char tail[64];
    // snprintf returns the length it wanted. A negative result (an error) becomes an empty tail,
    // and a longer one is cut to the 63 bytes the buffer holds; for example, n = 70 becomes 63.
    int n = std::snprintf(tail, sizeof tail, format, args...);
    if (n < 0) n = 0;
    if (n >= static_cast<int>(sizeof tail)) n = sizeof tail - 1;
    WriteLine({text, std::string_view(tail, static_cast<size_t>(n))});
}

}  // namespace

void StreamMixLog(std::string_view text) {
    if (LogOn()) WriteLine({text});
}

void StreamMixLog(std::string_view text, char value) {
    // A view over the parameter's one byte, so even a zero char is written as a byte.
    if (LogOn()) WriteLine({text, std::string_view(&value, 1)});
}

void StreamMixLog(std::string_view text, int16_t value) {
    if (LogOn()) WriteFormatted(text, "%d", static_cast<int>(value));
}

void StreamMixLog(std::string_view text, int32_t value) {
    if (LogOn()) WriteFormatted(text, "%d", static_cast<int>(value));
}

void StreamMixLog(std::string_view text, long value) {
    if (LogOn()) WriteFormatted(text, "%ld", value);
}

void StreamMixLog(std::string_view text, float value) {
    StreamMixLog(text, static_cast<double>(value));
}

void StreamMixLog(std::string_view text, double value) {
    if (LogOn()) WriteFormatted(text, "%g", value);
}

void StreamMixLog(std::string_view text, std::string_view second) {
    if (LogOn()) WriteLine({text, " ", second});
}
