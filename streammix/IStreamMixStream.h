#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// A read-only byte stream: the seam every loader and player reads through.
// Two kinds: cfile over a standard I/O file, cmem over caller memory.
// Offsets, sizes and counts are signed 32-bit; sources of 2 GiB or more are
// refused when opened. Multi-byte values are little-endian (but ReadShortBE).
//
// No lock: one thread at a time (the loader on the main thread, then the
// owning player under its channel's mutex). Free a stream with
// StreamMix_CloseStream, which closes it and deletes it.
class IStreamMixStream {
public:
    enum : int32_t { kFile = 0, kMemory = 1 };

    virtual ~IStreamMixStream() = default;

    virtual void Close() = 0;
    // Non-zero at the end (see each class for when the flag rises).
    virtual int32_t Eof() = 0;
    virtual int32_t Size() = 0;
    // Offset of the next byte, or -1 while Eof is non-zero.
    virtual int32_t Pos() = 0;
    // Absolute seek; returns the offset reached.
    virtual int32_t Seek(int32_t offset) = 0;
    // origin 0 start, 1 current position, 2 end; returns the offset reached.
    virtual int32_t SeekFrom(int32_t offset, int32_t origin) = 0;
    virtual void Flush() = 0;
    // Copies up to `count` bytes; returns how many (0 at the end or for count <= 0).
    virtual int32_t Read(void* buffer, int32_t count) = 0;

    // Typed reads, built on ReadRaw. They consume what the stream still holds
    // of the value; a read that runs into the end returns 0 (never a value
    // made of the bytes that were there) and sets LastReadWasShort.
    virtual uint8_t ReadByte();
    virtual int16_t ReadShort();
    virtual int16_t ReadShortBE();  // ReadShort with its two bytes swapped
    virtual int32_t ReadInt();
    // Consumes 8 bytes and returns the low 32 bits of the little-endian value.
    virtual int32_t ReadLong();
    virtual float ReadFloat();
    virtual double ReadDouble();
    // Consumes up to `count` bytes; the text is the bytes delivered, up to
    // the first zero byte. A stream that ends inside them gives a shorter
    // text and sets LastReadWasShort, so a 4-byte id cut by the end never
    // matches a 4-character tag. Never allocates more than the stream holds.
    virtual std::string ReadString(int32_t count);

    // True when the last typed read or ReadString delivered fewer bytes than
    // it asked for. Read does not change it.
    bool LastReadWasShort() const { return lastReadShort_; }

    int32_t type = kFile;  // kFile (cfile) or kMemory (cmem); fixed when opened

protected:
    // The read under the typed reads: like Read, but a file stream reads even
    // while its end-of-file indicator is set.
    virtual int32_t ReadRaw(void* buffer, int32_t count) = 0;

private:
    // Reads sizeof(T) little-endian bytes into an unsigned integer of that size.
    template <typename T>
    T ReadUnsigned();

    bool lastReadShort_ = false;
};

// Opens `path` (UTF-8 bytes, passed to the platform unchanged) for reading.
// Null when the file cannot be opened, is not a regular file (a directory, or
// a FIFO that would block), or holds 2 GiB or more. Logs nothing.
IStreamMixStream* StreamMix_OpenFileStream(const char* path);
// A stream over `size` bytes at `data`, which the caller owns and keeps valid
// for the stream's life. Never null. A null block, or a size <= 0, is an
// empty stream: its size is 0 and it starts at its end.
IStreamMixStream* StreamMix_OpenMemoryStream(const void* data, int32_t size);
// Closes and frees `stream`; does nothing for null.
void StreamMix_CloseStream(IStreamMixStream* stream);
