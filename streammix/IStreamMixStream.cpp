/*
 * Every typed read is built on the subclass's ReadRaw, so both stream kinds decode the same way.
 * Integers are assembled byte by byte in little-endian order whatever the host, and floats take
 * the bits of such an integer. Each read records in lastReadShort_ whether it got all it asked
 * for. StreamMix_CloseStream closes a stream, then deletes it.
 */
#include "IStreamMixStream.h"

#include <algorithm>
#include <cstring>

template <typename T>
T IStreamMixStream::ReadUnsigned() {
    uint8_t bytes[sizeof(T)];
    const int32_t got = ReadRaw(bytes, sizeof(T));
    lastReadShort_ = got != static_cast<int32_t>(sizeof(T));
    if (lastReadShort_) return 0;
    T value = 0;
    // Byte i fills bits 8i to 8i+7, so bytes 0x01 0x02 give 0x0201.
    for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(static_cast<T>(bytes[i]) << (8 * i));
    return value;
}

uint8_t IStreamMixStream::ReadByte() { return ReadUnsigned<uint8_t>(); }
int16_t IStreamMixStream::ReadShort() { return static_cast<int16_t>(ReadUnsigned<uint16_t>()); }

int16_t IStreamMixStream::ReadShortBE() {
    const auto v = static_cast<uint16_t>(ReadShort());
    // Example: bytes 0x12 0x34 read as 0x3412, and the swap makes 0x1234.
    return static_cast<int16_t>(static_cast<uint16_t>((v << 8) | (v >> 8)));
}

int32_t IStreamMixStream::ReadInt() { return static_cast<int32_t>(ReadUnsigned<uint32_t>()); }
int32_t IStreamMixStream::ReadLong() { return static_cast<int32_t>(static_cast<uint32_t>(ReadUnsigned<uint64_t>())); }

float IStreamMixStream::ReadFloat() {
    const uint32_t raw = ReadUnsigned<uint32_t>();
    float value;
    // The bits are copied, not converted, so a short read's 0 gives +0.0.
    std::memcpy(&value, &raw, sizeof value);
    return value;
}

double IStreamMixStream::ReadDouble() {
    const uint64_t raw = ReadUnsigned<uint64_t>();
    double value;
    std::memcpy(&value, &raw, sizeof value);
    return value;
}

std::string IStreamMixStream::ReadString(int32_t count) {
    if (count <= 0) {
        lastReadShort_ = false;
        return {};
    }
    // What lies past the end cannot be delivered: size the buffer to what is
    // left, plus one byte so that a read running into the end still meets it
    // (and raises a file stream's end-of-file indicator as a full read would).
    const int32_t pos = Pos();
    // Pos is -1 at the end, which counts as nothing left. Example: Size 10, Pos 8, count 4 makes a
    // 3-byte buffer; 2 bytes are read, the read is short, and the text is 2 bytes.
    const int64_t left = pos < 0 ? 0 : std::max<int64_t>(0, int64_t{Size()} - pos);
    std::string text(static_cast<size_t>(std::min<int64_t>(count, left + 1)), '\0');
    const int32_t got = std::max(0, ReadRaw(text.data(), static_cast<int32_t>(text.size())));
    lastReadShort_ = got < count;
    text.resize(static_cast<size_t>(got));
    const size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    return text;
}

void StreamMix_CloseStream(IStreamMixStream* stream) {
    if (stream == nullptr) return;
    stream->Close();
    delete stream;
}
