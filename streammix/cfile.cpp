#include "cfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

cfile::cfile(FILE* openFile, int32_t fileSize) : file(openFile), size(fileSize) { type = kFile; }

void cfile::Close() {
    if (file != nullptr) fclose(file);
    file = nullptr;
}

int32_t cfile::Eof() { return feof(file) ? 1 : 0; }
int32_t cfile::Size() { return size; }

// ftell as a stream offset. A file stream may be placed past its end, even
// past what 32 bits hold; such offsets read as INT32_MAX, where nothing is.
static int32_t TellOffset(FILE* file) {
    const long offset = ftell(file);
    return offset > INT32_MAX ? INT32_MAX : static_cast<int32_t>(offset);
}

int32_t cfile::Pos() {
    if (Eof()) return -1;
    return TellOffset(file);
}

int32_t cfile::Seek(int32_t offset) { return SeekFrom(offset, SEEK_SET); }

int32_t cfile::SeekFrom(int32_t offset, int32_t origin) {
    fseek(file, offset, origin);
    return TellOffset(file);
}

void cfile::Flush() { fflush(file); }

int32_t cfile::Read(void* buffer, int32_t count) {
    if (Eof()) return 0;
    return ReadRaw(buffer, count);
}

int32_t cfile::ReadRaw(void* buffer, int32_t count) {
    if (count <= 0) return 0;
    return static_cast<int32_t>(fread(buffer, 1, static_cast<size_t>(count), file));
}

IStreamMixStream* StreamMix_OpenFileStream(const char* path) {
    if (path == nullptr) return nullptr;
    // Non-blocking open, so that a FIFO cannot hold the caller; only regular
    // files of less than 2 GiB are streams.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > INT32_MAX) {
        close(fd);
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        close(fd);
        return nullptr;
    }
    fseek(file, 0, SEEK_END);
    const long size = ftell(file);
    fseek(file, 0, SEEK_SET);
    if (size < 0 || size > INT32_MAX) {
        fclose(file);
        return nullptr;
    }
    return new cfile(file, static_cast<int32_t>(size));
}
