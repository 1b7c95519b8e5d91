#pragma once

#include "IStreamMixStream.h"

// A byte stream over a standard I/O file opened for reading in binary mode.
// The end-of-file indicator is the file's own: set by a read that finds no
// more bytes, cleared by a seek. Made by StreamMix_OpenFileStream.
class cfile final : public IStreamMixStream {
public:
    cfile(FILE* file, int32_t size);

    void Close() override;        // fclose; the stream is then only fit to be deleted
    int32_t Eof() override;
    int32_t Size() override;      // measured once, when opened
    int32_t Pos() override;
    // Seeks pass the request to fseek unchanged (its result ignored; a seek
    // past the end is allowed) and return the offset reached.
    int32_t Seek(int32_t offset) override;
    int32_t SeekFrom(int32_t offset, int32_t origin) override;
    void Flush() override;
    int32_t Read(void* buffer, int32_t count) override;  // 0 without reading while Eof is set

    FILE* file = nullptr;  // owned; DUMB reads it directly
    int32_t size = 0;

protected:
    int32_t ReadRaw(void* buffer, int32_t count) override;
};
