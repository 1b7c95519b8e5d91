#pragma once

// Helpers shared by the tracker-player tests.

#include <memory>
#include <vector>

#include "DumbPlayer.h"
#include "TrackerModuleFixtures.h"

namespace dumbtesting {

struct PlayerDeleter {
    void operator()(DumbPlayer* player) const { FreeDumbPlayer(player); }
};
using PlayerPtr = std::unique_ptr<DumbPlayer, PlayerDeleter>;

// Loads `bytes` through a memory stream, which the player then owns; the
// caller keeps `bytes` alive as long as the player. Null when rejected (the
// stream is then closed here).
inline PlayerPtr LoadFromMemory(const std::vector<uint8_t>& bytes) {
    IStreamMixStream* stream = StreamMix_OpenMemoryStream(bytes.data(), static_cast<int32_t>(bytes.size()));
    DumbPlayer* player = StreamMix_DumbLoader(stream);
    if (player == nullptr) StreamMix_CloseStream(stream);
    return PlayerPtr(player);
}

// A playing player (status 1) with the given loop mode.
inline PlayerPtr Playing(const std::vector<uint8_t>& bytes, int32_t loopMode) {
    PlayerPtr player = LoadFromMemory(bytes);
    if (player) {
        player->status = 1;
        player->loopMode = loopMode;
    }
    return player;
}

// One FillBuffer call of `bytes` bytes; the result holds what it delivered.
inline std::vector<uint8_t> Fill(DumbPlayer& player, int32_t bytes) {
    std::vector<uint8_t> buffer(static_cast<size_t>(bytes));
    const int32_t got = player.FillBuffer(buffer.data(), bytes);
    buffer.resize(static_cast<size_t>(got > 0 ? got : 0));
    return buffer;
}

// Frames of the test songs: a 64-row order lasts one second, one row 1/64 s.
constexpr int32_t kFramesPerSecond = 44100;

}  // namespace dumbtesting
