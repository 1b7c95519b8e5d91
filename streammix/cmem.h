#pragma once

#include <memory>

#include "IStreamMixStream.h"

// A byte stream over a block of caller memory, which it never writes or
// frees. Its end flag rises as soon as the last byte has been read (or by a
// Seek to the size or beyond); SeekFrom to exactly the size leaves it clear.
// Every seek is clamped to the block. Made by StreamMix_OpenMemoryStream.
class cmem final : public IStreamMixStream {
public:
    // A null block or a negative size makes an empty stream (size 0).
    cmem(const uint8_t* data, int32_t size);

    void Close() override;  // nothing to release
    int32_t Eof() override;
    int32_t Size() override;
    int32_t Pos() override;
    int32_t Seek(int32_t offset) override;
    // Logs "CMEM SEEK" on every call. An unknown origin changes nothing and
    // returns the current offset.
    int32_t SeekFrom(int32_t offset, int32_t origin) override;
    void Flush() override;
    int32_t Read(void* buffer, int32_t count) override;

    const uint8_t* data = nullptr;  // the caller's block; DUMB reads it directly
    // Keeps `data` valid for the stream's life when the block belongs to a
    // counted owner; dropped when the stream is deleted, on whichever thread
    // deletes it (a player may be destroyed on the audio thread). Empty for
    // a block the caller keeps valid by other means.
    std::shared_ptr<const void> owner;
    int32_t size = 0;
    int32_t pos = 0;  // 0 <= pos <= size
    int32_t eof = 0;

protected:
    int32_t ReadRaw(void* buffer, int32_t count) override;
};

// A stream over `size` bytes at `data`, as StreamMix_OpenMemoryStream, that
// holds `owner` (the block's counted owner) until it is deleted: the block
// stays valid for as long as the stream, and so the player that accepts it,
// lives. Never null.
IStreamMixStream* StreamMix_OpenOwnedMemoryStream(std::shared_ptr<const void> owner, const void* data, int32_t size);
