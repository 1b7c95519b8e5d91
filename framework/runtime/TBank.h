#pragma once

#include <cstdint>
#include <vector>

#include "Object.h"

// A block of memory owned by the bank; it stays at the same address for the
// bank's whole life.
class TBank : public Object {
public:
    explicit TBank(int32_t size) : bytes_(static_cast<size_t>(size)) {}
    uint8_t* Buf() { return bytes_.data(); }
    const uint8_t* Buf() const { return bytes_.data(); }
    // Bytes.
    int32_t Size() const { return static_cast<int32_t>(bytes_.size()); }

private:
    std::vector<uint8_t> bytes_;
};

// A bank of `size` zeroed bytes; Null for a negative size.
Ref<TBank> CreateBank(int32_t size);
