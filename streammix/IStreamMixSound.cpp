#include "IStreamMixSound.h"

#include <algorithm>
#include <cstring>

#include "StreamMixLog.h"

IStreamMixSound::IStreamMixSound() {
    destroyFunction = FreeStreamMixSound;
    CreateMutexHandle(&mutex);
}

IStreamMixSound::~IStreamMixSound() {
    StreamMixLog("~IStreamMixSound");
    CloseMutexHandle(&mutex);
    data = nullptr;
    dataOwner.reset();
}

void StreamMix_DeleteSound(IStreamMixSound* sound) { delete sound; }

void FreeStreamMixSound(IStreamMixMusic* music) { StreamMix_DeleteSound(static_cast<IStreamMixSound*>(music)); }

IStreamMixSound* StreamMix_CreateSound(int32_t channels, int32_t bits, int32_t sampleRate, int32_t length,
                                       const void* data, int32_t flags) {
    StreamMixLog("StreamMix_CreateSound ", length);
    auto* sound = new IStreamMixSound;
    sound->channels = channels;
    sound->bits = bits;
    sound->sampleRate = sampleRate;
    sound->length = length;
    sound->data = static_cast<const uint8_t*>(data);
    sound->status = 0;
    sound->SetStatus(0);
    if (flags & 1) sound->loopMode = 1;
    return sound;
}

int32_t IStreamMixSound::Seek(int32_t frames, int32_t /*unit*/) {
    const int64_t target = std::max<int64_t>(0, int64_t{frames} * BytesPerFrame());
    if (target <= length) {
        position = static_cast<int32_t>(target);
        return position;
    }
    if (loopMode != 0) {
        position = static_cast<int32_t>(loopStart);
        return position;
    }
    status = 0;
    position = static_cast<int32_t>(std::min<int64_t>(target, INT32_MAX));
    return 0;
}

namespace {

// The readable part of a sound and where it wraps, all within [0, size].
struct Span {
    int32_t size;   // bytes of the block that may be read
    bool loops;     // loopMode non-zero
    int32_t first;  // where a wrap lands going forward (loop start or 0)
    int32_t last;   // where forward play wraps (loop end or the block end); > first when loops
};

Span Layout(const uint8_t* data, int32_t length, int32_t loopMode, int32_t loopStart, int32_t loopLength) {
    Span s{data == nullptr ? 0 : std::max(0, length), loopMode != 0, 0, 0};
    s.last = s.size;
    if (loopMode == 1) {
        const int64_t start = std::clamp<int64_t>(loopStart, 0, s.size);
        const int64_t end = std::clamp<int64_t>(int64_t{loopStart} + loopLength, 0, s.size);
        if (end > start) {  // a loop with nothing inside the block is ignored
            s.first = static_cast<int32_t>(start);
            s.last = static_cast<int32_t>(end);
        }
    }
    return s;
}

}  // namespace

int32_t IStreamMixSound::FillBuffer(uint8_t* buffer, int32_t bytes) {
    if (bytes <= 0) return 0;
    const double rate = playRate;
    LockMutex(&mutex);
    const int32_t delivered = rate < 0.0 ? FillBackward(buffer, bytes) : FillForward(buffer, bytes, rate > 0.0);
    UnlockMutex(&mutex);
    return delivered;
}

int32_t IStreamMixSound::FillForward(uint8_t* buffer, int32_t bytes, bool advance) {
    const Span span = Layout(data, length, loopMode, loopStart, loopLength);
    if (span.size == 0) {
        status = 0;
        position = 0;
        return 0;
    }
    int32_t p = position;
    if (p > span.size) {
        if (!span.loops) {
            status = 0;
            return 0;
        }
        p = std::clamp<int32_t>(loopStart, 0, span.size);
    }
    p = std::max(p, 0);
    const bool loopPoints = span.loops && (span.first != 0 || span.last != span.size);

    int32_t total = 0;
    while (bytes > 0) {
        if (loopPoints && p > span.last) p = span.first;  // loop end moved below the position
        const int32_t stop = loopPoints ? span.last : span.size;
        if (int64_t{p} + bytes < stop) {
            // Inside: copy; a held sound (rate 0) keeps its place.
            std::memcpy(buffer + total, data + p, static_cast<size_t>(bytes));
            total += bytes;
            if (advance) p += bytes;
            break;
        }
        // The request reaches the loop end or the end of the block.
        const int32_t take = stop - p;
        std::memcpy(buffer + total, data + p, static_cast<size_t>(take));
        total += take;
        bytes -= take;
        if (!span.loops) {
            p = 0;
            status = 0;
            break;
        }
        p = span.first;  // the range [first, last) is never empty, so every turn moves on
    }
    position = p;
    return total;
}

int32_t IStreamMixSound::FillBackward(uint8_t* buffer, int32_t bytes) {
    const Span span = Layout(data, length, loopMode, loopStart, loopLength);
    if (span.size == 0) {
        status = 0;
        position = 0;
        return 0;
    }
    int32_t p = std::clamp<int32_t>(position, 0, span.size);
    if (!span.loops) {
        // What is left before the position, to the start of the block.
        const int32_t take = std::min(bytes, p);
        if (take == 0) status = 0;
        std::memcpy(buffer, data + p - take, static_cast<size_t>(take));
        position = p - take;
        return take;
    }
    // Looping: the bytes just before the position end the buffer; going on
    // backward past the wrap point continues from the wrap end, earlier in
    // the buffer.
    if (p < span.first || p > span.last) p = span.last;
    int32_t left = bytes;
    while (left > 0) {
        if (p <= span.first) p = span.last;
        const int32_t take = std::min(left, p - span.first);
        std::memcpy(buffer + left - take, data + p - take, static_cast<size_t>(take));
        p -= take;
        left -= take;
    }
    position = p;
    return bytes;
}
