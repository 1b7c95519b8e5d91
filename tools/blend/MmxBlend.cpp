#include "MmxBlend.h"

#include <cstddef>
#include <cstring>

#if defined(__x86_64__)

namespace {

struct CpuidResult {
    uint32_t eax, ebx, ecx, edx;
};

CpuidResult Cpuid(uint32_t leaf) {
    CpuidResult r;
    asm volatile("cpuid" : "=a"(r.eax), "=b"(r.ebx), "=c"(r.ecx), "=d"(r.edx) : "a"(leaf), "c"(0));
    return r;
}

}  // namespace

void CpuVendorString(char* buffer) {
    const CpuidResult r = Cpuid(0);
    std::memcpy(buffer, &r.ebx, 4);
    std::memcpy(buffer + 4, &r.edx, 4);
    std::memcpy(buffer + 8, &r.ecx, 4);
}

uint32_t CpuHasMmx() {
    return Cpuid(1).edx & (1u << 23);
}

// The words of a pair of pixels hold its bytes two by two: word j holds
// bytes 2j (an "even" byte, position 0 or 2 of a pixel) and 2j + 1 (an "odd"
// byte, position 1 or 3). The loop keeps each byte in its word instead of
// widening with unpacks and narrowing with a pack: the even bytes are masked
// in place, the odd ones shifted down, and each sum s1 * k + s2 * (256 - k)
// (at most 255 * 256, exact in a word) leaves its result in the word's high
// byte, where the odd results stay and from where the even ones are shifted
// down. MMX operations have only two execution ports (multiplies and shifts
// one of them), so their count bounds the loop: 14 a pair here, 16 with
// unpacks and a pack (which counts two). Each source pair is loaded twice
// rather than copied between registers, as loads have ports of their own.
void MmxBlendPixels(const uint8_t* src1, const uint8_t* src2, uint8_t* dst, const uint8_t* weight, int32_t width,
                    uint32_t pitch, int32_t first, int32_t rows) {
    if (width < 2 || rows < 1) return;
    // Byte offset of the last row, and of the last pair within a row.
    int64_t row = (static_cast<int64_t>(first) + rows - 1) * static_cast<int64_t>(pitch);
    const int64_t lastPair = (static_cast<int64_t>(width / 2) - 1) * 8;
    const int64_t step = pitch;
    int64_t rowsLeft = rows;
    asm volatile(
        // mm1 = k_0..k_3 as words, k_b = w_b + (w_b >> 7).
        "pxor      %%mm0, %%mm0\n\t"
        "movd      (%[weight]), %%mm1\n\t"
        "punpcklbw %%mm0, %%mm1\n\t"
        "movq      %%mm1, %%mm2\n\t"
        "psrlw     $7, %%mm2\n\t"
        "paddw     %%mm2, %%mm1\n\t"
        // mm6 = the even words' multipliers k0 k2 k0 k2, mm5 the odd words' k1 k3 k1 k3.
        "movq      %%mm1, %%mm6\n\t"
        "pslld     $16, %%mm6\n\t"
        "psrld     $16, %%mm6\n\t"  // dwords k0, k2
        "packssdw  %%mm6, %%mm6\n\t"
        "movq      %%mm1, %%mm5\n\t"
        "psrld     $16, %%mm5\n\t"  // dwords k1, k3
        "packssdw  %%mm5, %%mm5\n\t"
        // mm4 = 256 - mm6, mm3 = 256 - mm5; mm7 = the low byte of each word.
        "movabs    $0x0100010001000100, %%rax\n\t"
        "movq      %%rax, %%mm4\n\t"
        "movq      %%rax, %%mm3\n\t"
        "psubw     %%mm6, %%mm4\n\t"
        "psubw     %%mm5, %%mm3\n\t"
        "movabs    $0x00FF00FF00FF00FF, %%rax\n\t"
        "movq      %%rax, %%mm7\n\t"
        "1:\n\t"  // each row, last first
        "mov       %[lastPair], %%rcx\n\t"
        "2:\n\t"  // each pair, last first; both sources read before dst is written
        "lea       (%[row], %%rcx), %%rax\n\t"
        "movq      (%[src1], %%rax), %%mm0\n\t"
        "pand      %%mm7, %%mm0\n\t"  // s1's even bytes
        "pmullw    %%mm6, %%mm0\n\t"
        "movq      (%[src2], %%rax), %%mm2\n\t"
        "pand      %%mm7, %%mm2\n\t"
        "pmullw    %%mm4, %%mm2\n\t"
        "paddw     %%mm2, %%mm0\n\t"  // even sums
        "movq      (%[src1], %%rax), %%mm1\n\t"
        "psrlw     $8, %%mm1\n\t"  // s1's odd bytes
        "pmullw    %%mm5, %%mm1\n\t"
        "movq      (%[src2], %%rax), %%mm2\n\t"
        "psrlw     $8, %%mm2\n\t"
        "pmullw    %%mm3, %%mm2\n\t"
        "paddw     %%mm2, %%mm1\n\t"  // odd sums
        "psrlw     $8, %%mm0\n\t"     // even results, in the low bytes
        "movq      %%mm7, %%mm2\n\t"
        "pandn     %%mm1, %%mm2\n\t"  // odd results, in the high bytes
        "por       %%mm2, %%mm0\n\t"
        "movq      %%mm0, (%[dst], %%rax)\n\t"
        "sub       $8, %%rcx\n\t"
        "jns       2b\n\t"
        "sub       %[step], %[row]\n\t"
        "dec       %[rowsLeft]\n\t"
        "jnz       1b\n\t"
        "emms\n\t"
        : [row] "+r"(row), [rowsLeft] "+r"(rowsLeft)
        : [src1] "r"(src1), [src2] "r"(src2), [dst] "r"(dst), [weight] "r"(weight), [lastPair] "r"(lastPair),
          [step] "r"(step)
        : "rax", "rcx", "cc", "memory", "mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7");
}

#else  // not x86-64: the same blend in plain C++

void CpuVendorString(char* buffer) {
    std::memset(buffer, 0, 12);
}

uint32_t CpuHasMmx() {
    return 0;
}

void MmxBlendPixels(const uint8_t* src1, const uint8_t* src2, uint8_t* dst, const uint8_t* weight, int32_t width,
                    uint32_t pitch, int32_t first, int32_t rows) {
    if (width < 2 || rows < 1) return;
    unsigned k[4];
    for (int b = 0; b < 4; ++b) k[b] = weight[b] + (weight[b] >> 7);
    for (int64_t r = static_cast<int64_t>(first) + rows - 1; r >= first; --r) {
        const ptrdiff_t row = static_cast<ptrdiff_t>(r) * static_cast<ptrdiff_t>(pitch);
        for (ptrdiff_t p = width / 2 - 1; p >= 0; --p) {
            const ptrdiff_t o = row + 8 * p;
            uint8_t pair[8];
            for (int i = 0; i < 8; ++i) pair[i] = static_cast<uint8_t>((src1[o + i] * k[i % 4] + src2[o + i] * (256 - k[i % 4])) >> 8);
            std::memcpy(dst + o, pair, 8);
        }
    }
}

#endif
