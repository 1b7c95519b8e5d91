#include "IStreamMixStream.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

template <typename T>
T IStreamMixStream::ReadLittleEndian() {
    uint8_t bytes[sizeof(T)] = {};
    ReadRaw(bytes, sizeof(T));
    std::make_unsigned_t<std::conditional_t<std::is_integral_v<T>, T, uint64_t>> bitsValue = 0;
    for (size_t i = 0; i < sizeof(T); ++i) bitsValue |= static_cast<decltype(bitsValue)>(bytes[i]) << (8 * i);
    T value;
    std::memcpy(&value, &bitsValue, sizeof(T));
    return value;
}

uint8_t IStreamMixStream::ReadByte() { return ReadLittleEndian<uint8_t>(); }
int16_t IStreamMixStream::ReadShort() { return ReadLittleEndian<int16_t>(); }

int16_t IStreamMixStream::ReadShortBE() {
    const auto v = static_cast<uint16_t>(ReadShort());
    return static_cast<int16_t>(static_cast<uint16_t>((v << 8) | (v >> 8)));
}

int32_t IStreamMixStream::ReadInt() { return ReadLittleEndian<int32_t>(); }
int32_t IStreamMixStream::ReadLong() { return static_cast<int32_t>(ReadLittleEndian<int64_t>()); }

float IStreamMixStream::ReadFloat() {
    const uint32_t raw = static_cast<uint32_t>(ReadLittleEndian<int32_t>());
    float value;
    std::memcpy(&value, &raw, sizeof value);
    return value;
}

double IStreamMixStream::ReadDouble() {
    const uint64_t raw = static_cast<uint64_t>(ReadLittleEndian<int64_t>());
    double value;
    std::memcpy(&value, &raw, sizeof value);
    return value;
}

std::string IStreamMixStream::ReadString(int32_t count) {
    if (count <= 0) return {};
    // What lies past the end cannot be delivered: size the buffer to what is
    // left, plus one byte so that a read running into the end still meets it.
    const int32_t pos = Pos();
    const int64_t left = pos < 0 ? 0 : std::max<int64_t>(0, int64_t{Size()} - pos);
    std::string text(static_cast<size_t>(std::min<int64_t>(count, left + 1)), '\0');
    const int32_t got = ReadRaw(text.data(), static_cast<int32_t>(text.size()));
    text.resize(static_cast<size_t>(std::max(0, got)));
    const size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    return text;
}

void StreamMix_CloseStream(IStreamMixStream* stream) {
    if (stream == nullptr) return;
    stream->Close();
    delete stream;
}
