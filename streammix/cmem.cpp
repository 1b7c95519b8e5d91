/*
 * Serves reads from a caller's memory block through an offset and an end flag. Seek and SeekFrom
 * clamp the target to the block, and Read copies at most what remains, raising the flag once the
 * offset reaches the size. The open functions return the stream after Seek(0), so an empty block
 * starts with the flag raised.
 */
#include "cmem.h"

#include <algorithm>
#include <cstring>

#include "StreamMixLog.h"

cmem::cmem(const uint8_t* block, int32_t blockSize)
    : data(block), size(block == nullptr || blockSize < 0 ? 0 : blockSize) {
    type = kMemory;
}

void cmem::Close() {}
int32_t cmem::Eof() { return eof; }
int32_t cmem::Size() { return size; }
int32_t cmem::Pos() { return eof ? -1 : pos; }

int32_t cmem::Seek(int32_t offset) {
    if (offset >= size) {
        pos = size;
        eof = 1;
        return size;
    }
    return SeekFrom(offset, 0);
}

int32_t cmem::SeekFrom(int32_t offset, int32_t origin) {
    StreamMixLog("CMEM SEEK");
    int64_t target;
    switch (origin) {
    case 0: target = offset; break;
    // 64-bit sums keep pos + offset from overflowing; for example, size 100, pos 90 and offset 20
    // give 110, which is clamped to 100 with eof set.
    case 1: target = int64_t{pos} + offset; break;
    case 2: target = int64_t{size} + offset; break;
    default: return pos;
    }
    if (target > size) {
        pos = size;
        eof = 1;
    } else if (target < 0) {
        pos = 0;
        eof = 0;
    } else {
        pos = static_cast<int32_t>(target);
        eof = 0;
    }
    return pos;
}

void cmem::Flush() {}

int32_t cmem::Read(void* buffer, int32_t count) {
    if (count <= 0) return 0;
    // k is what remains, at most count: size 10, pos 8 and count 5 copy 2 bytes and raise eof.
    const int32_t k = std::max(0, std::min(count, size - pos));
    if (k > 0) std::memcpy(buffer, data + pos, static_cast<size_t>(k));
    pos += k;
    if (pos == size) eof = 1;
    return k;
}

int32_t cmem::ReadRaw(void* buffer, int32_t count) { return Read(buffer, count); }

IStreamMixStream* StreamMix_OpenMemoryStream(const void* data, int32_t size) {
    auto* stream = new cmem(static_cast<const uint8_t*>(data), size);
    stream->Seek(0);
    return stream;
}

IStreamMixStream* StreamMix_OpenOwnedMemoryStream(std::shared_ptr<const void> owner, const void* data, int32_t size) {
    auto* stream = static_cast<cmem*>(StreamMix_OpenMemoryStream(data, size));
    stream->owner = std::move(owner);
    return stream;
}
