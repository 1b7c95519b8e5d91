#pragma once

// What the output driver's debug log says of its buffering, for the output
// tests.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace outputlog {

struct Said {
    std::vector<std::pair<int, int>> growths;  // "Output buffers grown from A to B", as {A, B}
    std::vector<int> stallsMs;                 // "Output stalled for N ms", as N
};

inline Said Read(const std::vector<std::string>& lines) {
    Said said;
    for (const std::string& line : lines) {
        int a = 0, b = 0;
        if (std::sscanf(line.c_str(), "StreamMix: Output buffers grown from %d to %d", &a, &b) == 2) {
            said.growths.emplace_back(a, b);
        } else if (std::sscanf(line.c_str(), "StreamMix: Output stalled for %d ms", &a) == 1) {
            said.stallsMs.push_back(a);
        }
    }
    return said;
}

}  // namespace outputlog
