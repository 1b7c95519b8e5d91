#pragma once

// Shared by the memory channel's tests: a music of known bytes that can be
// held back and hooked, and waiting for a channel to finish.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "IStreamMixMusic.h"

namespace memtest {

// Byte i of every PatternMusic: no two chunks alike, so a chunk written in
// the wrong place shows.
inline uint8_t PatternByte(int64_t i) { return static_cast<uint8_t>((i * 131 + (i >> 9)) & 0xFF); }

// 16-bit stereo music of `total` bytes of PatternByte. With `endsInLastFill`
// it ends like the tracker player: the fill that delivers the last byte sets
// status 0 and rewinds to the start, and a fill made with status 1 plays the
// song again. Otherwise status stays 1 until a fill finds nothing left,
// which delivers 0 and sets status 0.
class PatternMusic final : public IStreamMixMusic {
public:
    PatternMusic(int32_t total, bool endsInLastFill) : total_(total), endsInLastFill_(endsInLastFill) {
        sampleRate = 44100;
        channels = 2;
        bits = 16;
        length = total;
        seekable = 1;
        destroyFunction = [](IStreamMixMusic* music) { delete static_cast<PatternMusic*>(music); };
        delivered.reserve(64);
    }

    int32_t FillBuffer(uint8_t* buffer, int32_t bytes) override {
        int32_t n = 0;
        if (status != 0 && bytes > 0) {
            n = std::min(bytes - bytes % 4, total_ - position);
            for (int32_t i = 0; i < n; ++i) buffer[i] = PatternByte(position + i);
            position += n;
            if (position == total_ && (endsInLastFill_ || n == 0)) {
                status = 0;
                if (endsInLastFill_) position = 0;
            }
        }
        delivered.push_back(n);
        const int32_t call = fills.fetch_add(1) + 1;
        if (onFill) onFill(call);
        return n;
    }
    int32_t Seek(int32_t to, int32_t unit) override {
        ++seeks;
        position = std::clamp(unit == 1 ? to * 4 : to, 0, total_);
        return 1;
    }
    // 0 while held: the channel then waits without filling.
    int32_t GetStatus() override { return held ? 0 : IStreamMixMusic::GetStatus(); }

    std::atomic<bool> held{false};
    // Runs at the end of each fill, once its bytes and status are in place,
    // given the fill's number from 1. The worker's thread.
    std::function<void(int32_t)> onFill;
    std::atomic<int32_t> fills{0};
    std::atomic<int32_t> seeks{0};
    std::vector<int32_t> delivered;  // per fill; the worker's until the channel has finished

private:
    ~PatternMusic() = default;
    const int32_t total_;
    const bool endsInLastFill_;
};

// Waits, up to two minutes, for a memory channel (or its framework-side
// handle) to answer Playing() 0.
template <typename Channel>
bool WaitFinished(Channel& channel) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (channel.Playing() != 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Whether the first `bytes` of `destination` are PatternMusic's bytes.
inline bool HoldsPattern(const std::vector<uint8_t>& destination, int32_t bytes) {
    for (int32_t i = 0; i < bytes; ++i)
        if (destination[static_cast<size_t>(i)] != PatternByte(i)) return false;
    return true;
}

}  // namespace memtest
