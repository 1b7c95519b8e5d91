#pragma once

// Builds RIFF/WAVE files byte by byte for the WAV tests: any chunk order,
// any declared size, odd bodies with or without their pad byte.

#include <cstdint>
#include <string>
#include <vector>

namespace wavbytes {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void Put32(Bytes& out, uint32_t v) {
    Put16(out, v & 0xFFFFu);
    Put16(out, v >> 16);
}

// Byte by byte: GCC 12's optimiser warns falsely (-Wstringop-overflow) about
// a range insert into a vector grown from four bytes.
inline void PutId(Bytes& out, const std::string& id) {
    for (char c : id) out.push_back(static_cast<uint8_t>(c));
}

struct Chunk {
    std::string id;
    Bytes body;
    // The size written in the header; the body's own size when negative.
    int64_t declared = -1;
    // Whether a body of odd size is followed by its pad byte.
    bool pad = true;
};

// A format chunk body: the 16 PCM fields, then `extra` bytes (for an
// extension of 18 or 40 bytes in all: 2 or 24 extra).
inline Bytes FormatBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t extra = 0) {
    Bytes body;
    const uint32_t frameBytes = (bits / 8u) * channels;
    Put16(body, tag);
    Put16(body, channels);
    Put32(body, rate);
    Put32(body, rate * frameBytes);
    Put16(body, frameBytes);
    Put16(body, bits);
    if (extra >= 2) Put16(body, static_cast<uint32_t>(extra - 2));
    body.resize(16 + extra, 0xEE);
    return body;
}

inline Chunk Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t extra = 0) {
    return {"fmt ", FormatBody(tag, channels, rate, bits, extra)};
}

inline Chunk Data(const Bytes& samples, int64_t declared = -1) { return {"data", samples, declared}; }

// "RIFF", size, "WAVE", then each chunk: id, size, body, pad byte.
inline Bytes Riff(const std::vector<Chunk>& chunks) {
    Bytes out;
    PutId(out, "RIFF");
    Put32(out, 0);
    PutId(out, "WAVE");
    for (const Chunk& c : chunks) {
        PutId(out, c.id);
        Put32(out, static_cast<uint32_t>(c.declared >= 0 ? c.declared : static_cast<int64_t>(c.body.size())));
        out.insert(out.end(), c.body.begin(), c.body.end());
        if (c.pad && c.body.size() % 2 == 1) out.push_back(0xAB);
    }
    const uint32_t riffSize = static_cast<uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(riffSize >> (8 * i));
    return out;
}

// `count` bytes that differ from their neighbours: 0, 1, ... 250, 0, 1, ...
inline Bytes Ramp(size_t count, uint8_t first = 0) {
    Bytes out(count);
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>((first + i) % 251);
    return out;
}

}  // namespace wavbytes
