#pragma once

#include <cstdint>

// How the tracker player renders: 44,100 Hz, 16-bit signed, interleaved
// stereo (4 bytes per frame), against DUMB's clock of 65,536 units a second.
// Shared by the player and its crash probe, which must render alike.
inline constexpr int32_t kDumbSampleRate = 44100;
inline constexpr int32_t kDumbChannels = 2;
inline constexpr int32_t kDumbBits = 16;
inline constexpr int32_t kDumbBytesPerFrame = 4;
// DUMB units per output frame: 65,536 / 44,100 as a 32-bit float, exactly
// 6,233,059 / 4,194,304.
inline constexpr float kDumbDelta = 1.4860771f;
// Bytes per DUMB unit: 176,400 / 65,536 = 11,025 / 4,096, exact as a float
// (the double literal is not).
inline constexpr double kDumbBytesPerUnit = 2.6916504f;
static_assert(kDumbBytesPerUnit == 11025.0 / 4096.0);
static_assert(static_cast<double>(kDumbDelta) == 6233059.0 / 4194304.0);
