#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Framework strings are UTF-8 byte strings (std::string). Indexes and lengths
// count bytes. Case operations touch the ASCII letters A-Z only; every other
// byte, so every multi-byte character, passes unchanged.

std::string ConcatStrings(std::string_view first, std::string_view second);

// 0 when equal; otherwise negative or positive by the first differing byte
// (unsigned), a shorter prefix ordering first. Case-sensitive.
int32_t StringCompare(std::string_view a, std::string_view b);

// Index of the first `needle` at or after `start` (a negative start counts as
// 0), or -1. An empty needle is found at `start` when start <= the length.
int32_t StringFind(std::string_view text, std::string_view needle, int32_t start = 0);

// Every piece between separators, empty ones included: n separators give n + 1
// pieces. An empty separator gives the whole text as the only piece.
std::vector<std::string> StringSplit(std::string_view text, std::string_view separator);

std::string StringToLower(std::string_view text);

// A NUL-terminated copy of the bytes of `text`, unchanged (a UTF-8 path stays
// the same UTF-8 path). The caller frees it with FreeMemory. Never null.
char* ToCString(std::string_view text);
void FreeMemory(void* memory);
