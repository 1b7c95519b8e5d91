#pragma once

// The FFT command tool: reads a time series as text and prints its spectrum,
// or reads a printed spectrum and prints the series (see README, "The FFT tool").
namespace fft_tool {

// The tool's entry. argv[argc - 1] names the input ("-": standard input);
// the arguments before it are options. Never returns: exits with status 0
// (printed, or -h), 1 (usage: no argument, a bad option or value, options
// that do not go together) or 2 (the input cannot be opened or read, no
// memory, no value or no complete chunk, a count the inverse cannot take,
// or standard output cannot be written). Messages go to standard error.
[[noreturn]] void fft_main(int argc, char** argv);

// Reads up to len "%f" values from ifile into c, stopping at the end of the
// input or at the first item that is not a number; sets n, and rsum when
// zero-meaning. A read error ends the tool with status 2.
void read_input();

// The part of `s` after its last '/' (all of it without one): a pointer into s.
const char* prog_name(const char* s);

}  // namespace fft_tool
