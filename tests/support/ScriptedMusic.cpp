/*
 * Plays a fixed PCM buffer held in memory as a music source for tests, and records what callers
 * ask of it. The factories encode samples into that buffer as 8-bit, little-endian 16-bit or
 * 32-bit float data. FillBuffer copies whole frames from `position`, wraps to `loopStart` when
 * looping and clears `status` at the end. It records the first kMaxRecords requests, deliveries
 * and play rates. Atomic one-shot flags let another thread make the next fill sleep or allocate.
 * Seek records each call and moves `position` only. Destroy, installed as destroyFunction, counts
 * the destruction and deletes the object.
 */
#include "ScriptedMusic.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace testsupport {

ScriptedMusic::ScriptedMusic(int32_t bitsPerSample, int32_t channelCount, int32_t rate, std::vector<uint8_t> data)
    : pcm(std::move(data)) {
    sampleRate = rate;
    channels = channelCount;
    bits = bitsPerSample;
    length = static_cast<int32_t>(pcm.size());
    seekable = 1;
    destroyFunction = &ScriptedMusic::Destroy;
    // Recording stops at kMaxRecords, so these reserves keep every later push_back from
    // reallocating inside FillBuffer or Seek.
    fillAsked.reserve(kMaxRecords);
    fillDelivered.reserve(kMaxRecords);
    playRatesSeen.reserve(kMaxRecords);
    seeks.reserve(kMaxRecords);
}

ScriptedMusic* ScriptedMusic::Int16(int32_t channelCount, int32_t rate, const std::vector<int16_t>& samples) {
    std::vector<uint8_t> data(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        const uint16_t v = static_cast<uint16_t>(samples[i]);
        // Stores the low byte first. For example, -2 becomes 0xFFFE, which is stored as FE then
        // FF.
        data[2 * i] = static_cast<uint8_t>(v & 0xff);
        data[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    return new ScriptedMusic(16, channelCount, rate, std::move(data));
}

ScriptedMusic* ScriptedMusic::Uint8(int32_t channelCount, int32_t rate, const std::vector<uint8_t>& samples) {
    return new ScriptedMusic(8, channelCount, rate, samples);
}

ScriptedMusic* ScriptedMusic::Float(int32_t channelCount, int32_t rate, const std::vector<float>& samples) {
    std::vector<uint8_t> data(samples.size() * 4);
    if (!data.empty()) std::memcpy(data.data(), samples.data(), data.size());
    return new ScriptedMusic(32, channelCount, rate, std::move(data));
}

int32_t ScriptedMusic::FillBuffer(uint8_t* buffer, int32_t bytes) {
    // exchange(0) makes the hold happen once. The two counters let another thread see when a fill
    // has entered the sleep and when it has left it.
    if (const int32_t ms = holdNextFillMs.exchange(0); ms > 0) {
        holdsStarted.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        holdsEnded.fetch_add(1);
    }
    if (allocateInNextFill.exchange(false)) {
        static int* volatile allocated;  // volatile: the allocation is not left out
        allocated = new int(0);
        delete allocated;
    }
    // `fills` counts every call, including those past the recording limit.
    const int32_t n = fills.fetch_add(1, std::memory_order_relaxed);
    const bool record = static_cast<size_t>(n) < kMaxRecords;
    if (record) {
        fillAsked.push_back(bytes);
        playRatesSeen.push_back(playRate);
    }
    int32_t delivered = 0;
    const int32_t frame = BytesPerFrame();
    if (bytes > 0 && status != 0 && frame > 0) {
        int32_t want = bytes;
        if (maxFillBytes > 0) want = std::min(want, maxFillBytes);
        // Rounds the request down to whole frames. For 16-bit stereo (4-byte frames), 1023 becomes
        // 1020. A cap below one frame gives 0, so the fill delivers nothing and does not end.
        want -= want % frame;
        const int32_t size = static_cast<int32_t>(pcm.size());
        while (delivered < want) {
            int32_t pos = position;
            if (pos >= size) {
                // The fill wraps only when `loopStart` lies before the end of the data, and a
                // negative `loopStart` restarts at 0. Otherwise playback ends.
                if (loopMode != 0 && loopStart < size) {
                    pos = std::max<int32_t>(0, loopStart);
                } else {
                    status = 0;
                    break;
                }
            }
            const int32_t take = std::min(want - delivered, size - pos);
            std::memcpy(buffer + delivered, pcm.data() + pos, static_cast<size_t>(take));
            delivered += take;
            position = pos + take;
        }
        // A non-looping fill that lands exactly on the end reports the stop now instead of on the
        // next call.
        if (position >= size && loopMode == 0) status = 0;
    }
    if (record) fillDelivered.push_back(delivered);
    return delivered;
}

int32_t ScriptedMusic::Seek(int32_t to, int32_t unit) {
    if (seeks.size() < kMaxRecords) seeks.emplace_back(to, unit);
    const int32_t frame = std::max(1, BytesPerFrame());
    // Unit 0 counts bytes, unit 1 counts frames, and any other unit goes to the start. 64-bit math
    // keeps INT32_MAX frames × 4 from overflowing before the clamp.
    int64_t bytes = unit == 0 ? to : unit == 1 ? static_cast<int64_t>(to) * frame : 0;
    // The remainder keeps the sign, so -3 bytes stays at -3 here and the clamp below takes it to
    // 0.
    bytes -= bytes % frame;
    bytes = std::clamp<int64_t>(bytes, 0, static_cast<int64_t>(pcm.size()));
    position = static_cast<int32_t>(bytes);
    return 1;
}

void ScriptedMusic::Destroy(IStreamMixMusic* music) {
    auto* self = static_cast<ScriptedMusic*>(music);
    if (self->destroyCount != nullptr) self->destroyCount->fetch_add(1);
    delete self;
}

}  // namespace testsupport
