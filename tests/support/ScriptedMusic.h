#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "IStreamMixMusic.h"

namespace testsupport {

// A music whose PCM the test scripts: any bits (8 unsigned, 16, 32 float,
// or anything else as raw bytes), any channel count and rate. It plays like
// a format player: FillBuffer delivers whole frames from `position`, at most
// `maxFillBytes` per call when that is set; at the end it goes on from
// `loopStart` when `loopMode` is set, otherwise it sets `status` to 0.
// Seek takes unit 0 (bytes) or 1 (frames), anything else seeks to frame 0,
// and clamps to the data.
//
// A test can stall the audio thread: the next FillBuffer after
// `holdNextFillMs` is set sleeps that long before it fills, once; and make
// the next FillBuffer after `allocateInNextFill` is set allocate (operator
// new) once.
//
// It records what it receives (the fill sizes asked for, the bytes
// delivered, the playRate seen at each fill, the seeks) and counts its
// destruction in `*destroyCount` when that is set. The records have a fixed
// capacity reserved up front (kMaxRecords each; later calls are counted in
// `fills` but not recorded), so filling never allocates. Read them only
// while no other thread mixes.
class ScriptedMusic final : public IStreamMixMusic {
public:
    static constexpr size_t kMaxRecords = 4096;

    // `pcm` is the raw interleaved data. refCount starts at 0, as a loader's.
    ScriptedMusic(int32_t bits, int32_t channels, int32_t rate, std::vector<uint8_t> pcm);

    static ScriptedMusic* Int16(int32_t channels, int32_t rate, const std::vector<int16_t>& samples);
    static ScriptedMusic* Uint8(int32_t channels, int32_t rate, const std::vector<uint8_t>& samples);
    static ScriptedMusic* Float(int32_t channels, int32_t rate, const std::vector<float>& samples);

    int32_t FillBuffer(uint8_t* buffer, int32_t bytes) override;
    int32_t Seek(int32_t position, int32_t unit) override;

    std::vector<uint8_t> pcm;
    int32_t maxFillBytes = 0;                   // 0: no limit per fill
    std::atomic<int32_t>* destroyCount = nullptr;  // incremented once on destruction
    std::atomic<int32_t> fills{0};              // every FillBuffer call
    std::atomic<int32_t> holdNextFillMs{0};     // see above; back to 0 once the hold starts
    std::atomic<int32_t> holdsStarted{0};       // holds begun
    std::atomic<int32_t> holdsEnded{0};         // holds over
    std::atomic<bool> allocateInNextFill{false};  // see above; back to false once done
    std::vector<int32_t> fillAsked;             // bytes asked, per recorded call
    std::vector<int32_t> fillDelivered;         // bytes delivered, per recorded call
    std::vector<double> playRatesSeen;          // playRate at each recorded call
    std::vector<std::pair<int32_t, int32_t>> seeks;  // (position, unit) per Seek

private:
    ~ScriptedMusic() = default;
    static void Destroy(IStreamMixMusic* music);
};

}  // namespace testsupport
