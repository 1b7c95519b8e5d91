#include "OggProbe.h"

#ifndef OV_EXCLUDE_STATIC_CALLBACKS
#define OV_EXCLUDE_STATIC_CALLBACKS
#endif
#include <sys/stat.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "OggSeek.h"

namespace {

// Reads in a row that may give nothing (holes, damaged packets) before a
// decode stops.
constexpr int kMaxEmptyReads = 64;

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

// Reads on from where the decoder stands, as the player's fills do, until
// `milliseconds` of link `link` have come (at that link's own rate), the
// link ends (at frame `end` of the whole file, when known: the reads stop
// there rather than start the next link's decoder), the data moves on to
// another link or ends, or kMaxEmptyReads reads in a row give nothing
// (damaged data). True when it met the end of the data.
bool DecodeLink(OggVorbis_File& file, int link, int64_t milliseconds, ogg_int64_t end) {
    const vorbis_info* info = ov_info(&file, link);
    if (info == nullptr || info->channels < 1 || info->rate < 1) return false;
    const int64_t frameBytes = 2 * int64_t{info->channels};
    const int64_t wanted = static_cast<int64_t>(info->rate) * milliseconds / 1000 * frameBytes;
    char pcm[4096];
    const int64_t largest = static_cast<int64_t>(sizeof pcm) / frameBytes * frameBytes;
    int64_t decoded = 0;
    for (int emptyReads = 0; decoded < wanted && emptyReads < kMaxEmptyReads;) {
        const ogg_int64_t left = end - ov_pcm_tell(&file);
        if (end >= 0 && left <= 0) break;
        const int64_t request = end >= 0 ? std::min(largest, left * frameBytes) : largest;
        int from = link;
        const long got = ov_read(&file, pcm, static_cast<int>(request), 0, 2, 1, &from);
        if (got == 0) return true;
        if (got < 0) {
            ++emptyReads;
            continue;
        }
        if (from != link) break;
        emptyReads = 0;
        decoded += got;
    }
    return false;
}

// 1: opened, and every link decoded without fault; 0: vorbisfile refused the bytes.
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

    // The first link as playing starts it: from the decoder as opened.
    bool atEnd = DecodeLink(file, 0, int64_t{kOggProbeAudioSeconds} * 1000, -1);
    // Every link as playing can reach it: its first frame (the loop's
    // restart, the data running on from the link before, a seek), decoded
    // from a fresh decoder; then a seek into its middle as the player seeks.
    // A failed seek is not a fault: the player reads on from wherever
    // vorbisfile stands, and so does the probe.
    const ogg_int64_t total = ov_pcm_total(&file, -1);
    ogg_int64_t first = 0;  // of the link, over the whole file
    for (int link = 0; link < ov_streams(&file); ++link) {
        const ogg_int64_t frames = ov_pcm_total(&file, link);
        if (frames <= 0) continue;
        const ogg_int64_t end = first + frames;
        if (ov_pcm_seek(&file, first) == 0) atEnd = false;
        atEnd = DecodeLink(file, link, kOggProbeLinkMilliseconds, end) || atEnd;
        const ogg_int64_t middle = first + frames / 2;
        if (middle < total && OggSeekToFrame(file, middle, atEnd) == 0) atEnd = false;
        atEnd = DecodeLink(file, link, kOggProbeSeekMilliseconds, end) || atEnd;
        first += frames;
    }
    ov_clear(&file);
    return 1;
}

}  // namespace

bool OggProbeFile(const ChildProbeSource& source) {
    if (source.data == nullptr && source.fd < 0) return false;
    return RunChildProbe(ProbeInChild, &source, kOggProbeTimeLimitMs) == 1;
}
