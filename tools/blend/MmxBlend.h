#pragma once

#include <cstdint>

// Processor queries and a two-image pixel blend with MMX instructions. They
// keep no state; the blend may run on several threads at once over disjoint
// destination areas.

// Stores the processor's 12-byte vendor identification (CPUID leaf 0: EBX,
// EDX, ECX in memory order) at buffer[0..11]; no terminating zero, nothing
// else written. Not x86-64: twelve zero bytes.
void CpuVendorString(char* buffer);

// Bit 23 of the feature flags in EDX of CPUID leaf 1, in place: 2^23 when the
// processor has MMX, 0 otherwise (and always 0 on a processor that is not x86-64).
uint32_t CpuHasMmx();

// Blends two images of 4-byte pixels into a third. Pixel i of row r starts at
// byte r * pitch + 4i of each image (offsets in the pointer's width, so rows
// beyond 4 GiB are reached). Byte b (0..3) of each pixel becomes
// (s1 * k_b + s2 * (256 - k_b)) >> 8 with k_b = w_b + (w_b >> 7): weight 255
// takes src1 exactly, 0 takes src2. Rows first..first+rows-1, width/2 pixel
// pairs each (an odd width leaves the last pixel of each row untouched),
// walked from the last row and pair to the first, each pair read before it is
// written, so dst may be src1 or src2. A width below 2 or rows below 1 touch
// nothing. Uses MMX on x86-64 and clears the MMX state (EMMS) before it
// returns; elsewhere plain C++ with the same results.
void MmxBlendPixels(const uint8_t* src1, const uint8_t* src2, uint8_t* dst, const uint8_t* weight, int32_t width,
                    uint32_t pitch, int32_t first, int32_t rows);
