#pragma once

#include <cstdint>
#include <vector>

#include "Object.h"

// Sample formats. "LE" is this machine's byte order; the "BE" formats hold
// 16-bit values in the other order.
enum : int32_t {
    SF_MONO8 = 1,
    SF_MONO16LE = 2,
    SF_MONO16BE = 3,
    SF_STEREO8 = 4,
    SF_STEREO16LE = 5,
    SF_STEREO16BE = 6,
};

// Bytes per frame of `format` (0, 1, 2, 2, 2, 4, 4 for formats 0 to 6) and
// channels per frame (0, 1, 1, 1, 2, 2, 2); 0 for any other format.
int32_t SampleFormatBytes(int32_t format);
int32_t SampleFormatChannels(int32_t format);

// A block of PCM frames. The sample owns its memory, which stays at
// `samples` for the sample's whole life.
class TAudioSample : public Object {
public:
    // Use CreateAudioSample.
    TAudioSample(int32_t length, int32_t hertz, int32_t format);

    // True when the `bytes` bytes from `from` on lie within the memory the
    // sample owns. The fields below are the caller's to change, so a reader
    // of the memory asks this rather than trust them.
    bool Holds(const uint8_t* from, int64_t bytes) const;

    uint8_t* samples = nullptr;  // length * SampleFormatBytes(format) bytes
    int32_t length = 0;          // frames
    int32_t hertz = 0;           // frames per second
    int32_t format = 0;          // SF_*
    int32_t capacity = 0;        // frames the memory holds

private:
    std::vector<uint8_t> storage_;
};

// A zeroed sample of `length` frames. Null for a format outside 1 to 6, a
// negative length, or a size beyond 2^31 - 1 bytes.
Ref<TAudioSample> CreateAudioSample(int32_t length, int32_t hertz, int32_t format);
