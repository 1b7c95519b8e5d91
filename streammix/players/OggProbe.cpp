#include "OggProbe.h"

#ifndef OV_EXCLUDE_STATIC_CALLBACKS
#define OV_EXCLUDE_STATIC_CALLBACKS
#endif
#include <sys/stat.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// ---- In the child: vorbisfile over the source's bytes. ----

struct ProbeReader {
    const ChildProbeSource& source;  // the parent's, in the child's copy of memory
    int64_t size;    // bytes the source holds
    int64_t offset;  // of the next byte read
};

size_t Read(void* out, size_t size, size_t count, void* data) {
    auto& r = *static_cast<ProbeReader*>(data);
    if (size == 0) return 0;
    int64_t want = static_cast<int64_t>(size * count);
    if (want > r.size - r.offset) want = r.size - r.offset;
    if (want <= 0) return 0;
    ssize_t got;
    if (r.source.data != nullptr) {
        std::memcpy(out, r.source.data + r.offset, static_cast<size_t>(want));
        got = static_cast<ssize_t>(want);
    } else {
        do {
            got = pread(r.source.fd, out, static_cast<size_t>(want), r.offset);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) return 0;
    }
    r.offset += got;
    return static_cast<size_t>(got) / size;
}

int Seek(void* data, ogg_int64_t offset, int origin) {
    auto& r = *static_cast<ProbeReader*>(data);
    const int64_t base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? r.offset : origin == SEEK_END ? r.size : -1;
    if (base < 0) return -1;
    const int64_t target = base + offset;
    if (target < 0 || target > r.size) return -1;
    r.offset = target;
    return 0;
}

long Tell(void* data) { return static_cast<long>(static_cast<ProbeReader*>(data)->offset); }
int Close(void*) { return 0; }

// 1: opened and decoded without fault; 0: vorbisfile refused the bytes.
int32_t ProbeInChild(const void* context) {
    ProbeReader reader{*static_cast<const ChildProbeSource*>(context), 0, 0};
    if (reader.source.data != nullptr) {
        reader.size = reader.source.size > 0 ? reader.source.size : 0;
    } else {
        // fstat, not lseek: the descriptor's offset is shared with the parent.
        struct stat status;
        if (fstat(reader.source.fd, &status) != 0) return 0;
        reader.size = status.st_size;
    }
    OggVorbis_File file;
    const ov_callbacks callbacks = {Read, Seek, Close, Tell};
    if (ov_open_callbacks(&reader, &file, nullptr, 0, callbacks) != 0) return 0;
    const vorbis_info* info = ov_info(&file, -1);
    if (info == nullptr || info->channels < 1 || info->rate < 1) return 0;
    const int64_t frameBytes = 2 * int64_t{info->channels};
    const int64_t wanted = static_cast<int64_t>(info->rate) * kOggProbeAudioSeconds * frameBytes;
    char pcm[4096];
    int64_t decoded = 0;
    for (int emptyReads = 0; decoded < wanted && emptyReads < 64;) {
        int link = 0;
        const long got = ov_read(&file, pcm, static_cast<int>(sizeof pcm - sizeof pcm % frameBytes), 0, 2, 1, &link);
        if (got == 0 || link != 0) break;  // the end of the first link
        if (got < 0) {
            ++emptyReads;
            continue;
        }
        decoded += got;
    }
    ov_clear(&file);
    return 1;
}

}  // namespace

bool OggProbeFile(const ChildProbeSource& source) {
    if (source.data == nullptr && source.fd < 0) return false;
    return RunChildProbe(ProbeInChild, &source, kOggProbeTimeLimitMs) == 1;
}
