#pragma once

#include <cstdint>
#include <string_view>

#include "Relaxed.h"

// The engine's debug log. Every line is "StreamMix: " + the message text
// (+ the value), then an end of line, and standard output is flushed before
// the call returns. Nothing is written unless DebugEnabled is exactly 1.
//
// Any thread may log. A line is written while holding the stdout lock, so
// lines from different threads never interleave. Writes that fail are not
// reported. The text may hold any byte, a zero byte included.

// The debug switch: 1 = on, anything else = off. Starts at 0.
extern streammix::Relaxed<int32_t> DebugEnabled;

// Stores `value` in DebugEnabled unchanged (2 does not switch the log on).
void StreamMix_SetDebug(int32_t value);

void StreamMixLog(std::string_view text);
// The character itself, not its code.
void StreamMixLog(std::string_view text, char value);
// Integers in decimal, directly after the text.
void StreamMixLog(std::string_view text, int16_t value);
void StreamMixLog(std::string_view text, int32_t value);
void StreamMixLog(std::string_view text, long value);
// Widened to double, then written as the double form.
void StreamMixLog(std::string_view text, float value);
// Six significant digits, the shorter of fixed and exponent notation (%g).
void StreamMixLog(std::string_view text, double value);
// text + " " + second.
void StreamMixLog(std::string_view text, std::string_view second);
