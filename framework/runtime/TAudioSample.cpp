/*
 * Two tables, indexed by format, give the frame sizes. A sample allocates length times
 * bytes-per-frame zeroed bytes. Holds checks ranges against that storage rather than against the
 * public fields.
 */
#include "TAudioSample.h"

#include <functional>
#include <limits>

namespace {

constexpr int32_t kBytes[] = {0, 1, 2, 2, 2, 4, 4};
constexpr int32_t kChannels[] = {0, 1, 1, 1, 2, 2, 2};

// Guards the table lookups; format 0 is in range but gives 0 bytes and 0 channels.
bool KnownFormat(int32_t format) { return format >= 0 && format <= 6; }

}  // namespace

int32_t SampleFormatBytes(int32_t format) { return KnownFormat(format) ? kBytes[format] : 0; }

int32_t SampleFormatChannels(int32_t format) { return KnownFormat(format) ? kChannels[format] : 0; }

TAudioSample::TAudioSample(int32_t frames, int32_t rate, int32_t sampleFormat)
    : length(frames),
      hertz(rate),
      format(sampleFormat),
      capacity(frames),
      storage_(static_cast<size_t>(frames) * static_cast<size_t>(SampleFormatBytes(sampleFormat))) {
    // storage_ is not resized after this, so samples stays valid.
    samples = storage_.data();
}

bool TAudioSample::Holds(const uint8_t* from, int64_t bytes) const {
    const uint8_t* begin = storage_.data();
    const uint8_t* end = begin + storage_.size();
    // std::less orders any two pointers, also ones into other blocks.
    const std::less<const uint8_t*> before;
    // from must lie within [begin, end]; from equal to end passes only with 0 bytes.
    if (bytes < 0 || before(from, begin) || before(end, from)) return false;
    return bytes <= end - from;
}

Ref<TAudioSample> CreateAudioSample(int32_t length, int32_t hertz, int32_t format) {
    if (format < 1 || format > 6 || length < 0) return nullptr;
    // Computed in 64 bits. For example, 600,000,000 frames at 4 bytes make 2.4e9, which is over
    // the int32 limit, so the result is Null.
    const int64_t bytes = static_cast<int64_t>(length) * SampleFormatBytes(format);
    if (bytes > std::numeric_limits<int32_t>::max()) return nullptr;
    return NewObject<TAudioSample>(length, hertz, format);
}
