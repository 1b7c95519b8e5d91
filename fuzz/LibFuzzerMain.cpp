// libFuzzer's entry for one target, chosen at build time by
// STREAMMIX_FUZZ_TARGET (a function of FuzzTargets.h).

#include <cstddef>
#include <cstdint>

#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    streammixfuzz::STREAMMIX_FUZZ_TARGET(data, size);
    return 0;
}
