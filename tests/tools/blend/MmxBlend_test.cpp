// The pixel blend against the formula, and the processor queries against the system's view.
#include "MmxBlend.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// (s1 k + s2 (256 - k)) >> 8, k = w + (w >> 7).
uint8_t Blend(uint8_t s1, uint8_t s2, uint8_t w) {
    // k maps weights 0..255 onto 0..256: w >> 7 adds 1 from 128 up, so 255 gives 256 (the first
    // source exactly), 0 gives 0 (the second exactly) and 128 gives 129.
    const unsigned k = w + (w >> 7);
    // The largest sum is 255 × 256, and shifted right by 8 it is 255, so the cast never truncates.
    return static_cast<uint8_t>((s1 * k + s2 * (256 - k)) >> 8);
}

// Three images of rowCount rows of pitch bytes, all filled with seeded random bytes, so a
// destination byte the blend should leave alone is unlikely to match a blended one by chance; only
// pitch and rowCount set the size.
struct Images {
    Images(int32_t width, int32_t rowCount, uint32_t pitchBytes, uint32_t seed)
        : pitch(pitchBytes), src1(pitch * rowCount), src2(pitch * rowCount), dst(pitch * rowCount) {
        std::mt19937 random(seed);
        for (auto* image : {&src1, &src2, &dst}) {
            for (uint8_t& byte : *image) byte = static_cast<uint8_t>(random());
        }
        (void)width;
    }
    uint32_t pitch;
    std::vector<uint8_t> src1, src2, dst;
};

// The destination the blend must leave: pixel pairs of rows first..first+rows-1 blended, the rest as they were.
std::vector<uint8_t> Expected(const Images& images, const uint8_t weight[4], int32_t width, int32_t first, int32_t rows) {
    std::vector<uint8_t> out = images.dst;
    for (int32_t r = first; r < first + rows; ++r) {
        // width / 2 * 2 drops an odd last pixel: width 5 blends pixels 0..3 and pixel 4 keeps its
        // destination bytes.
        for (int32_t x = 0; x < width / 2 * 2; ++x) {
            for (int b = 0; b < 4; ++b) {
                // Four bytes per pixel; byte b of every pixel uses weight[b].
                const size_t at = r * images.pitch + 4 * x + b;
                out[at] = Blend(images.src1[at], images.src2[at], weight[b]);
            }
        }
    }
    return out;
}

TEST(MmxBlendPixels, MatchesTheFormulaOverRandomImagesAndWeights) {
    std::mt19937 random(5);
    for (int round = 0; round < 50; ++round) {
        const int32_t width = 2 + static_cast<int32_t>(random() % 40);
        // Pitch ranges from the bare row to 16 bytes more, so padding between rows is covered and
        // must stay untouched.
        const uint32_t pitch = 4 * width + 4 * (random() % 5);  // the row, or more
        const int32_t rowCount = 1 + static_cast<int32_t>(random() % 12);
        const int32_t first = static_cast<int32_t>(random() % rowCount);
        // first lies in [0, rowCount) and rows in [1, rowCount - first], so the blended range
        // never passes the last row.
        const int32_t rows = 1 + static_cast<int32_t>(random() % (rowCount - first));
        uint8_t weight[4];
        for (uint8_t& w : weight) w = static_cast<uint8_t>(random());
        Images images(width, rowCount, pitch, round);
        const std::vector<uint8_t> want = Expected(images, weight, width, first, rows);
        MmxBlendPixels(images.src1.data(), images.src2.data(), images.dst.data(), weight, width, pitch, first, rows);
        ASSERT_EQ(images.dst, want) << "round " << round << " width " << width << " pitch " << pitch;
    }
}

TEST(MmxBlendPixels, WeightsAtTheirEnds) {
    struct Case {
        uint8_t weight[4];
        uint8_t s1, s2, want[4];
    } cases[] = {
        {{255, 255, 255, 255}, 200, 17, {200, 200, 200, 200}},  // first source exactly
        {{0, 0, 0, 0}, 200, 17, {17, 17, 17, 17}},              // second source exactly
        {{128, 128, 128, 128}, 255, 0, {128, 128, 128, 128}},   // k = 129: 129 * 255 >> 8
        {{255, 0, 255, 0}, 9, 99, {9, 99, 9, 99}},              // positions 0 and 2 from the first
        {{3, 77, 128, 250}, 42, 42, {42, 42, 42, 42}},          // equal sources: that byte
    };
    for (const Case& test : cases) {
        std::vector<uint8_t> src1(8, test.s1), src2(8, test.s2), dst(8, 0);
        // Width 2 and pitch 8: one row of exactly one pixel pair.
        MmxBlendPixels(src1.data(), src2.data(), dst.data(), test.weight, 2, 8, 0, 1);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(dst[i], test.want[i % 4]) << "byte " << i;
    }
    // Equal sources give that byte for every weight and value.
    uint8_t weight[4] = {0, 0, 0, 0};
    std::vector<uint8_t> all(1024), same(1024);
    // 1024 bytes are 256 pixels, so one row covers every byte value once.
    for (int i = 0; i < 1024; ++i) all[i] = same[i] = static_cast<uint8_t>(i);
    for (int w = 0; w < 256; ++w) {
        std::memset(weight, w, 4);
        std::vector<uint8_t> dst(1024);
        MmxBlendPixels(all.data(), same.data(), dst.data(), weight, 256, 1024, 0, 1);
        // With equal sources the sum is s × 256, which shifts back to s exactly for every k.
        ASSERT_EQ(dst, all) << "weight " << w;
    }
}

TEST(MmxBlendPixels, AnOddWidthLeavesTheLastPixelOfEachRow) {
    // Width 5 at pitch 24: 20 bytes of pixels and 4 of padding, so bytes 16..23 of each row are
    // pixel 4 and the padding.
    Images images(5, 3, 24, 1);
    const uint8_t weight[4] = {10, 100, 200, 255};
    const std::vector<uint8_t> before = images.dst;
    MmxBlendPixels(images.src1.data(), images.src2.data(), images.dst.data(), weight, 5, 24, 0, 3);
    // Width 4 here because the odd width blends only the first two pairs.
    EXPECT_EQ(images.dst, Expected(images, weight, 4, 0, 3));
    for (int32_t r = 0; r < 3; ++r) {
        for (int b = 16; b < 24; ++b) EXPECT_EQ(images.dst[r * 24 + b], before[r * 24 + b]);  // pixel 4 and the padding
    }
}

TEST(MmxBlendPixels, BlendsInPlaceOverEitherSource) {
    const uint8_t weight[4] = {1, 127, 128, 254};
    Images images(6, 4, 24, 2);
    // The expected result comes from the untouched sources; each in-place run then works on its
    // own copy.
    const std::vector<uint8_t> want = Expected(Images{images}, weight, 6, 0, 4);
    Images first = images;
    // The destination is the first source itself, so each byte must be read before it is
    // overwritten for the result to equal the out-of-place blend.
    MmxBlendPixels(first.src1.data(), first.src2.data(), first.src1.data(), weight, 6, 24, 0, 4);
    EXPECT_EQ(first.src1, want);
    Images second = images;
    MmxBlendPixels(second.src1.data(), second.src2.data(), second.src2.data(), weight, 6, 24, 0, 4);
    EXPECT_EQ(second.src2, want);
}

// Rows and pairs go from the last to the first, each pair read before it is
// written: a destination one pair, or one row, beyond the first source
// receives that source shifted, as a backward copy does, not smeared.
TEST(MmxBlendPixels, WalksFromTheLastPairAndRowToTheFirst) {
    const uint8_t takeFirst[4] = {255, 255, 255, 255};
    std::vector<uint8_t> zeros(96, 0);
    std::vector<uint8_t> row(40);
    for (int i = 0; i < 40; ++i) row[i] = static_cast<uint8_t>(i + 1);
    const std::vector<uint8_t> original = row;
    // The destination starts 8 bytes (one pixel pair) after the first source, and weight 255
    // copies that source exactly, so row bytes 8..39 must equal the original bytes 0..31; a walk
    // from the first pair would read pairs it had already written and repeat the first pair.
    MmxBlendPixels(row.data(), zeros.data(), row.data() + 8, takeFirst, 8, 32, 0, 1);
    EXPECT_EQ(std::vector<uint8_t>(row.begin() + 8, row.end()), std::vector<uint8_t>(original.begin(), original.begin() + 32));

    std::vector<uint8_t> rows(4 * 8);  // four rows of two pixels
    for (int i = 0; i < 32; ++i) rows[i] = static_cast<uint8_t>(i + 1);
    const std::vector<uint8_t> before = rows;
    // The same with a destination exactly one row of 8 bytes later, over three rows.
    MmxBlendPixels(rows.data(), zeros.data(), rows.data() + 8, takeFirst, 2, 8, 0, 3);
    EXPECT_EQ(std::vector<uint8_t>(rows.begin() + 8, rows.end()), std::vector<uint8_t>(before.begin(), before.begin() + 24));
}

TEST(MmxBlendPixels, NothingIsTouchedBelowTwoPixelsOrOneRow) {
    Images images(4, 2, 16, 3);
    const uint8_t weight[4] = {255, 255, 255, 255};
    const std::vector<uint8_t> before = images.dst;
    // Width 1 holds no whole pair; 0 and negatives hold nothing.
    for (int32_t width : {1, 0, -5}) MmxBlendPixels(images.src1.data(), images.src2.data(), images.dst.data(), weight, width, 16, 0, 2);
    for (int32_t rows : {0, -1}) MmxBlendPixels(images.src1.data(), images.src2.data(), images.dst.data(), weight, 4, 16, 0, rows);
    EXPECT_EQ(images.dst, before);
}

// Rows whose offset passes 4 GiB are found there, not 4 GiB lower. The three
// images share one sparse mapping, each 64 bytes after the previous one.
TEST(MmxBlendPixels, ReachesRowsBeyondFourGibibytes) {
    const uint32_t pitch = 1u << 20;
    // 4097 × 2^20 = 2^32 + 2^20, past what 32 bits can hold.
    const int32_t first = 4097;  // first * pitch = 2^32 + 2^20
    // Only rows first and first + 1 are written; MAP_NORESERVE and pages never touched keep the
    // roughly 4 GiB mapping cheap.
    const size_t size = static_cast<size_t>(first + 2) * pitch;
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (map == MAP_FAILED) GTEST_SKIP() << "cannot map " << size << " bytes";
    uint8_t* base = static_cast<uint8_t*>(map);
    uint8_t* src1 = base;
    uint8_t* src2 = base + 64;
    // Rows use 16 bytes, so offsets of 64 and 128 keep the three images' rows apart inside each
    // mapped row.
    uint8_t* dst = base + 128;
    for (int32_t r : {first, first + 1}) {
        for (int i = 0; i < 16; ++i) {
            src1[static_cast<size_t>(r) * pitch + i] = static_cast<uint8_t>(r + i);
            src2[static_cast<size_t>(r) * pitch + i] = static_cast<uint8_t>(3 * i);
        }
    }
    const uint8_t weight[4] = {255, 0, 128, 64};
    MmxBlendPixels(src1, src2, dst, weight, 4, pitch, first, 2);
    for (int32_t r : {first, first + 1}) {
        const size_t row = static_cast<size_t>(r) * pitch;
        for (int i = 0; i < 16; ++i) ASSERT_EQ(dst[row + i], Blend(src1[row + i], src2[row + i], weight[i % 4])) << r << " " << i;
    }
    // Where a 32-bit offset would land: 2^20, mapped row 1. Anonymous pages start as zeros, so any
    // nonzero byte over the next two rows means a write wrapped.
    const size_t wrapped = (static_cast<size_t>(first) * pitch) & 0xFFFFFFFFu;
    for (int i = 0; i < 2 * static_cast<int>(pitch); ++i) ASSERT_EQ(dst[wrapped + i], 0) << "written 4 GiB too low";
    munmap(map, size);
}

TEST(MmxBlendPixels, LeavesTheFloatingPointUnitUsable) {
    std::vector<uint8_t> a(64, 1), b(64, 2), d(64);
    const uint8_t weight[4] = {7, 7, 7, 7};
    MmxBlendPixels(a.data(), b.data(), d.data(), weight, 16, 64, 0, 1);
    volatile long double x = 1.5L;  // x87 arithmetic: fails while the MMX state is live
    x = x * 3.0L + 0.25L;
    // 1.5 × 3 + 0.25 = 4.75 is exact in long double, so plain equality holds when the x87 unit
    // works.
    EXPECT_EQ(x, 4.75L);
}

TEST(CpuQueries, VendorIsTwelveBytesAsTheSystemNamesIt) {
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    // Exactly 12 bytes must be written; bytes 12..15 keep their '#'.
    CpuVendorString(buffer);
    for (int i = 12; i < 16; ++i) EXPECT_EQ(buffer[i], '#') << "byte " << i;
    const std::string vendor(buffer, 12);
#if defined(__x86_64__)
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line, named;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("vendor_id", 0) == 0) {
            // cpuinfo lines read "vendor_id\t: name", so the name starts two characters after the
            // colon.
            named = line.substr(line.find(':') + 2);
            break;
        }
    }
    EXPECT_EQ(vendor, named);
    // 1 << 23 is the MMX bit of CPUID leaf 1's EDX; the test expects that masked bit itself, not
    // 1.
    EXPECT_EQ(CpuHasMmx(), 1u << 23);
#else
    // Elsewhere the vendor is twelve zero bytes and MMX is reported as absent.
    EXPECT_EQ(vendor, std::string(12, '\0'));
    EXPECT_EQ(CpuHasMmx(), 0u);
#endif
}

}  // namespace
