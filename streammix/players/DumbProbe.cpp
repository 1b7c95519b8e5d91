#include "DumbProbe.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "DumbClock.h"

namespace {

constexpr int32_t kBlockFrames = 1024;

// ---- In the child: DUMB and pread only. ----

// A DUMB file read with pread from offset 0 of a descriptor, through a small
// buffer. DUMB's close does nothing to it.
struct PreadFile {
    int fd;
    long offset;        // of the next byte DUMB reads
    long bufferStart;   // file offset of buffer[0]
    long bufferLength;  // valid bytes in buffer
    unsigned char buffer[16384];
};

// The child's one PreadFile: static storage, so that the child allocates
// nothing the parent's readers will not, and zero-initialised, so that no
// guard or constructor runs after fork.
PreadFile childFile;

// Makes `offset` readable from the buffer; false at the end or on an error.
bool Buffer(PreadFile& file) {
    if (file.offset >= file.bufferStart && file.offset < file.bufferStart + file.bufferLength) return true;
    ssize_t n;
    do {
        n = pread(file.fd, file.buffer, sizeof file.buffer, file.offset);
    } while (n < 0 && errno == EINTR);
    file.bufferStart = file.offset;
    file.bufferLength = n > 0 ? n : 0;
    return file.bufferLength > 0;
}

void* PreadOpen(const char*) { return nullptr; }  // only dumbfile_open_ex is used

int PreadSkip(void* f, long n) {
    auto& file = *static_cast<PreadFile*>(f);
    if (n < 0) return -1;
    file.offset += n;
    return 0;
}

int PreadGetc(void* f) {
    auto& file = *static_cast<PreadFile*>(f);
    if (!Buffer(file)) return -1;
    const int byte = file.buffer[file.offset - file.bufferStart];
    ++file.offset;
    return byte;
}

long PreadGetnc(char* out, long n, void* f) {
    auto& file = *static_cast<PreadFile*>(f);
    long copied = 0;
    while (copied < n && Buffer(file)) {
        long k = file.bufferStart + file.bufferLength - file.offset;
        if (k > n - copied) k = n - copied;
        std::memcpy(out + copied, file.buffer + (file.offset - file.bufferStart), static_cast<size_t>(k));
        copied += k;
        file.offset += k;
    }
    return copied;
}

void PreadClose(void*) {}

DUMBFILE_SYSTEM preadSystem = {PreadOpen, PreadSkip, PreadGetc, PreadGetnc, PreadClose};

DUMBFILE* OpenSource(const ChildProbeSource& source, PreadFile& file) {
    if (source.data != nullptr)
        return dumbfile_open_memory(reinterpret_cast<const char*>(source.data), source.size > 0 ? source.size : 0);
    file.fd = source.fd;
    file.offset = 0;
    file.bufferStart = 0;
    file.bufferLength = 0;
    return dumbfile_open_ex(&file, &preadSystem);
}

// The child's work: the reader's index, or -1 when no reader read the
// module or no renderer started.
int32_t ProbeInChild(const void* context) {
    const ChildProbeSource& source = *static_cast<const ChildProbeSource*>(context);
    DUMBFILE* dumbFile = nullptr;
    DUH* module = nullptr;
    int32_t reader = 0;
    for (; reader < kDumbReaderCount; ++reader) {
        if (dumbFile != nullptr) dumbfile_close(dumbFile);
        dumbFile = OpenSource(source, childFile);
        if (dumbFile == nullptr) return -1;
        module = kDumbReaders[reader](dumbFile);
        if (module != nullptr) break;
    }
    if (module == nullptr) return -1;

    DUH_SIGRENDERER* renderer = duh_start_sigrenderer(module, 0, 2, 0);
    if (renderer == nullptr) return -1;
    const double songFrames = static_cast<double>(duh_get_length(module)) * kDumbSampleRate / 65536.0;
    long frames = kDumbProbeAudioSeconds * kDumbSampleRate;
    if (songFrames < frames) frames = songFrames > kBlockFrames ? static_cast<long>(songFrames) : kBlockFrames;
    short pcm[2 * kBlockFrames];
    for (long done = 0; done < frames;) {
        const long n = duh_render(renderer, 16, 0, 1.0f, kDumbDelta, kBlockFrames, pcm);
        if (n <= 0) break;
        done += n;
    }
    duh_end_sigrenderer(renderer);
    unload_duh(module);
    dumbfile_close(dumbFile);
    return reader;
}

}  // namespace

int32_t DumbProbeModule(const ChildProbeSource& source) {
    if (source.data == nullptr && source.fd < 0) return -1;
    const int32_t reader = RunChildProbe(ProbeInChild, &source, kDumbProbeTimeLimitMs);
    return reader >= 0 && reader < kDumbReaderCount ? reader : -1;
}
