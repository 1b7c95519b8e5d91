#pragma once

#include <cstdint>
#include <vector>

// A typed array of `length` zeroed elements; a negative length gives an
// empty array. Throws std::bad_alloc when memory runs out.
template <typename T>
std::vector<T> NewArray(int32_t length) {
    return std::vector<T>(length > 0 ? static_cast<size_t>(length) : 0u, T());
}
