#pragma once

// Small tracker modules built in memory from the public layouts of the four
// formats: MOD ("M.K."), XM, S3M and IT. Every module holds one pattern, played
// by `orders` order entries, and one looped 8-bit square-wave sample; row 0
// sets the speed and tempo, every channel strikes a note on row 0 (and every
// 8th row), and an optional pattern break on `breakRow` ends the pattern early.
//
// The default timing (tempo 160, speed 1) makes one tick 2.5 / 160 s = 1 / 64 s,
// so one row is exactly 1,024 units of the tracker clock (65,536 per second) and
// a full 64-row order lasts exactly one second.
//
// Header-only test code; the benchmark includes it by relative path.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace trackerfixtures {

struct SongShape {
    int orders = 1;       // order entries, each playing pattern 0
    int breakRow = -1;    // row with a pattern break to the next order; -1 for none
    int speed = 1;        // ticks per row
    int tempo = 160;      // beats per minute; one tick lasts 2.5 / tempo s
    int channels = 4;     // channels that play (MOD "M.K." always has 4)
    int rowDelay = 0;     // S3M and IT: every row held this many rows longer (SEx on channel 2)
};

namespace detail {

class Bytes {
public:
    std::vector<uint8_t> data;

    size_t size() const { return data.size(); }
    void u8(int v) { data.push_back(static_cast<uint8_t>(v)); }
    void le16(int v) { u8(v & 0xFF); u8((v >> 8) & 0xFF); }
    void be16(int v) { u8((v >> 8) & 0xFF); u8(v & 0xFF); }
    void le32(uint32_t v) { for (int i = 0; i < 4; ++i) u8(static_cast<int>((v >> (8 * i)) & 0xFF)); }
    void text(const std::string& s, size_t width) {  // zero-padded to width
        for (size_t i = 0; i < width; ++i) u8(i < s.size() ? s[i] : 0);
    }
    void fill(int v, size_t count) { data.insert(data.end(), count, static_cast<uint8_t>(v)); }
    void zeros(size_t count) { fill(0, count); }
    void pad_to(size_t offset) { if (data.size() < offset) zeros(offset - data.size()); }
    void put16le(size_t at, int v) { data[at] = v & 0xFF; data[at + 1] = (v >> 8) & 0xFF; }
    void put32le(size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) data[at + i] = (v >> (8 * i)) & 0xFF; }
    void append(const std::vector<uint8_t>& more) { data.insert(data.end(), more.begin(), more.end()); }
};

// One period of a square wave, signed 8-bit.
inline std::vector<int8_t> SquareWave(int length) {
    std::vector<int8_t> wave(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) wave[static_cast<size_t>(i)] = i < length / 2 ? 96 : -96;
    return wave;
}

constexpr int kSampleLength = 64;  // bytes (= sample points, 8-bit)

// Whether `channel` strikes a note on `row`.
inline bool Strikes(int row) { return row % 8 == 0; }

}  // namespace detail

// A 4-channel "M.K." module: 31 sample slots (the first used), 64-row pattern.
inline std::vector<uint8_t> MakeMod(const SongShape& shape = {}) {
    detail::Bytes b;
    b.text("fixture mod", 20);
    for (int s = 0; s < 31; ++s) {
        b.text(s == 0 ? "square" : "", 22);
        b.be16(s == 0 ? detail::kSampleLength / 2 : 0);  // length in words
        b.u8(0);                                            // finetune
        b.u8(s == 0 ? 64 : 0);                              // volume
        b.be16(0);                                          // loop start, words
        b.be16(s == 0 ? detail::kSampleLength / 2 : 1);   // loop length, words
    }
    b.u8(shape.orders);
    b.u8(127);
    for (int i = 0; i < 128; ++i) b.u8(0);
    b.text("M.K.", 4);
    static const int periods[4] = {428, 339, 285, 214};  // C, E, G, C an octave up
    for (int row = 0; row < 64; ++row) {
        for (int ch = 0; ch < 4; ++ch) {
            const bool note = detail::Strikes(row);
            const int period = note ? periods[ch] : 0;
            const int sample = note ? 1 : 0;
            int effect = 0, param = 0;
            if (row == 0 && ch == 0) { effect = 0xF; param = shape.speed; }
            if (row == 0 && ch == 1) { effect = 0xF; param = shape.tempo; }
            if (row == shape.breakRow && ch == 3) { effect = 0xD; param = 0; }
            b.u8((sample & 0xF0) | ((period >> 8) & 0x0F));
            b.u8(period & 0xFF);
            b.u8(((sample & 0x0F) << 4) | effect);
            b.u8(param);
        }
    }
    for (int8_t v : detail::SquareWave(detail::kSampleLength)) b.u8(static_cast<uint8_t>(v));
    return b.data;
}

// An XM (version 1.04) with `shape.channels` channels (even, 2..32), one
// 64-row pattern stored unpacked, one instrument with one looped sample.
inline std::vector<uint8_t> MakeXm(const SongShape& shape = {}) {
    const int channels = shape.channels + (shape.channels & 1);
    detail::Bytes b;
    b.text("Extended Module: ", 17);
    b.text("fixture xm", 20);
    b.u8(0x1A);
    b.text("fixture generator", 20);
    b.le16(0x0104);
    b.le32(276);  // header size, counted from this field
    b.le16(shape.orders);
    b.le16(0);  // restart position
    b.le16(channels);
    b.le16(1);  // patterns
    b.le16(1);  // instruments
    b.le16(1);  // linear frequency table
    b.le16(shape.speed);
    b.le16(shape.tempo);
    for (int i = 0; i < 256; ++i) b.u8(0);

    detail::Bytes pattern;
    for (int row = 0; row < 64; ++row) {
        for (int ch = 0; ch < channels; ++ch) {
            const bool note = detail::Strikes(row) && ch < shape.channels;
            pattern.u8(note ? 49 + (ch * 5) % 24 : 0);  // from C-4 up
            pattern.u8(note ? 1 : 0);
            pattern.u8(0);
            const bool brk = row == shape.breakRow && ch == 0;
            pattern.u8(brk ? 0x0D : 0);
            pattern.u8(0);
        }
    }
    b.le32(9);  // pattern header length
    b.u8(0);    // packing type
    b.le16(64);
    b.le16(static_cast<int>(pattern.size()));
    b.append(pattern.data);

    b.le32(263);  // instrument header size
    b.text("square", 22);
    b.u8(0);
    b.le16(1);   // samples
    b.le32(40);  // sample header size
    b.zeros(96);                  // keymap: every note plays sample 0
    b.zeros(48 + 48);             // envelopes
    b.zeros(2 + 3 + 3 + 2 + 4);  // envelope counts, sustain and loops, types, vibrato
    b.le16(0);                    // fade-out
    b.zeros(22);
    b.le32(detail::kSampleLength);
    b.le32(0);
    b.le32(detail::kSampleLength);
    b.u8(64);    // volume
    b.u8(0);     // finetune
    b.u8(1);     // forward loop, 8-bit
    b.u8(128);   // panning
    b.u8(0);     // relative note
    b.u8(0);
    b.text("square", 22);
    int8_t previous = 0;  // sample data as deltas
    for (int8_t v : detail::SquareWave(detail::kSampleLength)) {
        b.u8(static_cast<uint8_t>(v - previous));
        previous = v;
    }
    return b.data;
}

// An S3M with `shape.channels` channels (1..16), one 64-row pattern and one
// looped unsigned 8-bit sample.
inline std::vector<uint8_t> MakeS3m(const SongShape& shape = {}) {
    const int orderCount = shape.orders + (shape.orders & 1);  // kept even
    detail::Bytes b;
    b.text("fixture s3m", 28);
    b.u8(0x1A);
    b.u8(16);  // type: module
    b.zeros(2);
    b.le16(orderCount);
    b.le16(1);       // instruments
    b.le16(1);       // patterns
    b.le16(0);       // flags
    b.le16(0x1320);  // made with
    b.le16(2);       // unsigned samples
    b.text("SCRM", 4);
    b.u8(64);  // global volume
    b.u8(shape.speed);
    b.u8(shape.tempo);
    b.u8(0xB0);  // stereo, master volume 48
    b.u8(0);
    b.u8(0);  // no pan table
    b.zeros(8);
    b.le16(0);
    for (int ch = 0; ch < 32; ++ch) b.u8(ch < shape.channels ? (ch % 2 ? 8 + ch / 2 : ch / 2) : 255);
    for (int i = 0; i < orderCount; ++i) b.u8(i < shape.orders ? 0 : 255);
    const size_t instrumentPointer = b.size();
    b.le16(0);
    const size_t patternPointer = b.size();
    b.le16(0);

    b.pad_to((b.size() + 15) & ~size_t{15});
    const size_t instrument = b.size();
    b.put16le(instrumentPointer, static_cast<int>(instrument / 16));
    b.u8(1);  // sample
    b.text("square.smp", 12);
    const size_t memseg = b.size();
    b.zeros(3);
    b.le32(detail::kSampleLength);
    b.le32(0);
    b.le32(detail::kSampleLength);
    b.u8(64);  // volume
    b.u8(0);
    b.u8(0);  // not packed
    b.u8(1);  // looped, mono, 8-bit
    b.le32(8363);
    b.zeros(12);
    b.text("square", 28);
    b.text("SCRS", 4);

    b.pad_to((b.size() + 15) & ~size_t{15});
    const size_t pattern = b.size();
    b.put16le(patternPointer, static_cast<int>(pattern / 16));
    b.le16(0);  // packed length, patched below
    for (int row = 0; row < 64; ++row) {
        for (int ch = 0; ch < shape.channels; ++ch) {
            const bool note = detail::Strikes(row);
            int command = 0, info = 0;
            if (row == 0 && ch == 0) { command = 1; info = shape.speed; }  // A: speed
            if (row == 0 && ch == 1) { command = 20; info = shape.tempo; }  // T: tempo
            if (row == shape.breakRow && ch == 0) { command = 3; info = 0; }  // C: break
            if (shape.rowDelay > 0 && ch == 2) { command = 19; info = 0xE0 | shape.rowDelay; }  // SEx
            if (!note && command == 0) continue;
            b.u8(ch | (note ? 32 : 0) | (command ? 128 : 0));
            if (note) {
                b.u8(0x40 + (ch * 4) % 12);  // octave 4
                b.u8(1);
            }
            if (command) {
                b.u8(command);
                b.u8(info);
            }
        }
        b.u8(0);
    }
    b.put16le(pattern, static_cast<int>(b.size() - pattern));

    b.pad_to((b.size() + 15) & ~size_t{15});
    const size_t sample = b.size();
    const size_t paragraph = sample / 16;
    b.data[memseg] = static_cast<uint8_t>((paragraph >> 16) & 0xFF);
    b.put16le(memseg + 1, static_cast<int>(paragraph & 0xFFFF));
    for (int8_t v : detail::SquareWave(detail::kSampleLength)) b.u8(static_cast<uint8_t>(v + 128));
    return b.data;
}

// An IT (compatible with 2.00) with `shape.channels` channels (1..64), one
// 64-row pattern and one looped signed 8-bit sample, played without instruments.
inline std::vector<uint8_t> MakeIt(const SongShape& shape = {}) {
    const int orderCount = shape.orders + 1;  // ends with the end-of-song mark
    detail::Bytes b;
    b.text("IMPM", 4);
    b.text("fixture it", 26);
    b.le16(0x1004);  // row highlight
    b.le16(orderCount);
    b.le16(0);  // instruments
    b.le16(1);  // samples
    b.le16(1);  // patterns
    b.le16(0x0214);
    b.le16(0x0200);
    b.le16(1);  // stereo, samples only
    b.le16(0);
    b.u8(128);  // global volume
    b.u8(48);   // mixing volume
    b.u8(shape.speed);
    b.u8(shape.tempo);
    b.u8(128);  // separation
    b.u8(0);
    b.le16(0);  // message
    b.le32(0);
    b.le32(0);
    for (int ch = 0; ch < 64; ++ch) b.u8(ch < shape.channels ? (ch % 2 ? 48 : 16) : 32 + 128);
    for (int ch = 0; ch < 64; ++ch) b.u8(64);
    for (int i = 0; i < shape.orders; ++i) b.u8(0);
    b.u8(255);
    const size_t sampleOffsetAt = b.size();
    b.le32(0);
    const size_t patternOffsetAt = b.size();
    b.le32(0);

    const size_t header = b.size();
    b.put32le(sampleOffsetAt, static_cast<uint32_t>(header));
    b.text("IMPS", 4);
    b.text("square.smp", 12);
    b.u8(0);
    b.u8(64);        // global volume
    b.u8(1 | 16);    // sample present, 8-bit, looped
    b.u8(64);        // volume
    b.text("square", 26);
    b.u8(1);         // signed samples
    b.u8(32);        // default pan (unused)
    b.le32(detail::kSampleLength);
    b.le32(0);
    b.le32(detail::kSampleLength);
    b.le32(8363);
    b.le32(0);
    b.le32(0);
    const size_t samplePointerAt = b.size();
    b.le32(0);
    b.zeros(4);  // vibrato

    const size_t pattern = b.size();
    b.put32le(patternOffsetAt, static_cast<uint32_t>(pattern));
    b.le16(0);  // packed length, patched below
    b.le16(64);
    b.zeros(4);
    const size_t packed = b.size();
    for (int row = 0; row < 64; ++row) {
        for (int ch = 0; ch < shape.channels; ++ch) {
            const bool note = detail::Strikes(row);
            int command = 0, info = 0;
            if (row == 0 && ch == 0) { command = 1; info = shape.speed; }   // A: speed
            if (row == 0 && ch == 1) { command = 20; info = shape.tempo; }  // T: tempo
            if (row == shape.breakRow && ch == 0) { command = 3; info = 0; }  // C: break
            if (shape.rowDelay > 0 && ch == 2) { command = 19; info = 0xE0 | shape.rowDelay; }  // SEx
            if (!note && command == 0) continue;
            b.u8((ch + 1) | 128);
            b.u8((note ? 1 | 2 : 0) | (command ? 8 : 0));
            if (note) {
                b.u8(60 + (ch * 4) % 12);  // from C-5
                b.u8(1);
            }
            if (command) {
                b.u8(command);
                b.u8(info);
            }
        }
        b.u8(0);
    }
    b.put16le(pattern, static_cast<int>(b.size() - packed));

    b.put32le(samplePointerAt, static_cast<uint32_t>(b.size()));
    for (int8_t v : detail::SquareWave(detail::kSampleLength)) b.u8(static_cast<uint8_t>(v));
    return b.data;
}

// The benchmark's module: a 32-channel IT whose channels all play, at
// ordinary speed (tempo 125, speed 6), one 64-row pattern four times.
inline std::vector<uint8_t> MakeBenchModule() {
    SongShape shape;
    shape.channels = 32;
    shape.orders = 4;
    shape.speed = 6;
    shape.tempo = 125;
    return MakeIt(shape);
}

}  // namespace trackerfixtures
