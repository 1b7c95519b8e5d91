#pragma once

// Small inputs kept in tests/streammix/players/fixtures/, each made to show
// one fault on real or damaged files.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace reprofixtures {

// The path of fixture `name`; the tests run with STREAMMIX_SOURCE_DIR set.
inline std::string Path(const std::string& name) {
    const char* root = std::getenv("STREAMMIX_SOURCE_DIR");
    return std::string(root != nullptr ? root : ".") + "/tests/streammix/players/fixtures/" + name;
}

inline std::vector<uint8_t> Bytes(const std::string& name) { return testsupport::ReadFileBytes(Path(name)); }

}  // namespace reprofixtures
