#pragma once

#include <array>
#include <cstdint>

// The text the program embeds under the name "fft". Nothing reads it.
constexpr int32_t kFftSourceTextBytes = 18427;
extern const std::array<char, kFftSourceTextBytes> kFftSourceText;
