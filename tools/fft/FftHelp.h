#pragma once

// The FFT tool's usage text.
namespace fft_tool {

// 37 lines and a null end mark. Line 0 is a format taking the program name
// and ends with a newline; lines 1 to 36 carry none.
extern const char* const help_strings[];

// Writes the usage text to standard error, line 0 with pname. When standard
// error and standard input are both terminals, pauses after line 23 with
// "--More--" until a line is typed, then erases the prompt (ESC [A ESC [2K).
void help();

}  // namespace fft_tool
