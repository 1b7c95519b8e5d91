// The chunk modes (-n, -N) over inputs longer than a test can feed them:
// fft_main runs in a forked child of the test, with the chunk count already
// where a long input would have left it, or with chunks whose sizes differ
// as a long input's sum and its next chunk do.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "FftMain.h"
#include "FftState.h"
#include "TestSupport.h"

namespace {

// fft_main with `args` over the file `input`, standard output into `out`,
// the chunk count starting at `countBefore`: the body of a death test's
// child, which fft_main ends with its exit status.
void RunFft(std::vector<std::string> args, const std::string& input, const std::string& out, int64_t countBefore) {
    if (std::freopen(out.c_str(), "w", stdout) == nullptr) std::_Exit(100);
    fft_tool::nchunks = countBefore;
    args.insert(args.begin(), "fft");
    args.push_back(input);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    fft_tool::fft_main(static_cast<int>(args.size()), argv.data());
}

std::string Text(const std::string& path) {
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// -N 2 over 1, 2, 3, 4 prints three spectra of two bins each. Started with
// 2^31 - 2 chunks counted (as 4 GiB of input would leave it), the count
// passes 2^31 and the run still ends as one that printed every chunk.
TEST(FftChunks, TheCountGoesOnPast2To31Chunks) {
    testsupport::TempDir dir;
    const std::string input = dir.file("in"), out = dir.file("out");
    testsupport::WriteFileBytes(input, {'1', '\n', '2', '\n', '3', '\n', '4', '\n'});
    EXPECT_EXIT(RunFft({"-N", "2"}, input, out, INT32_MAX - 1), testing::ExitedWithCode(0), "^$");
    EXPECT_EQ(Lines(Text(out)).size(), 6u);
}

// -n 2 -c over 1e8 and then 10,000 ones: the first chunk's bin 0 is 1e8,
// each later one's 2. Every chunk counts in the mean, however large the sum
// of those before it: (1e8 + 2 x 9,999) / 10,000 = 10,002.
TEST(FftChunks, EveryChunkCountsInTheMean) {
    testsupport::TempDir dir;
    const std::string input = dir.file("in"), out = dir.file("out");
    std::string series = "100000000\n";
    for (int i = 0; i < 10000; ++i) series += "1\n";
    testsupport::WriteFileBytes(input, std::vector<uint8_t>(series.begin(), series.end()));
    EXPECT_EXIT(RunFft({"-n", "2", "-c"}, input, out, 0), testing::ExitedWithCode(0), "^$");
    const std::vector<std::string> lines = Lines(Text(out));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(std::strtod(lines[0].c_str(), nullptr), 10002.0, 0.05) << lines[0];
}

}  // namespace
