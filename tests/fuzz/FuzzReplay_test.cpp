// Every seed (the damaged inputs kept with the players' tests among them) and
// every committed regression input, run through the fuzz targets' code: in
// the sanitizer build a fault that a fuzzer once found stays fixed without
// clang. A broken expectation aborts the test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzTargets.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The files of `folder`, in name order; none when it does not exist.
std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    if (!fs::is_directory(folder)) return files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

class FuzzReplay : public testing::TestWithParam<streammixfuzz::NamedTarget> {};

TEST_P(FuzzReplay, SeedsAndRegressionInputsRunClean) {
    const streammixfuzz::NamedTarget target = GetParam();
    const fs::path source = Env("STREAMMIX_SOURCE_DIR");
    const std::vector<fs::path> seeds = FilesIn(fs::path(Env("STREAMMIX_FUZZ_SEEDS")) / target.name);
    ASSERT_FALSE(seeds.empty()) << "no seeds for " << target.name << ": the fuzz/seeds fixture makes them";

    std::vector<fs::path> inputs = seeds;
    for (const fs::path& file : FilesIn(source / "fuzz" / "regressions" / target.name)) inputs.push_back(file);

    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.string());
        const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(input.string());
        target.run(bytes.data(), bytes.size());
    }
}

INSTANTIATE_TEST_SUITE_P(EveryTarget, FuzzReplay, testing::ValuesIn(streammixfuzz::kTargets),
                         [](const testing::TestParamInfo<streammixfuzz::NamedTarget>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
