#pragma once

#include <cstdint>
#include <string>

#include "TMusic.h"

// A music whose PCM a subclass generates in FillBuffer, in the format its
// fields state. It has no engine music (Music stays 0), so the forwarding
// operations it inherits give 0 and do nothing, and nothing can cue it on an
// engine channel; its format queries answer from its own fields. No loader
// makes one. Main thread.
class TCustomMusic : public TMusic {
public:
    // Writes up to `bytes` bytes of PCM into `buffer`; returns how many.
    int32_t FillBuffer(uint8_t* buffer, int32_t bytes) override = 0;
    int32_t GetChannels() override;    // Channels
    int32_t GetBits() override;        // Bits
    int32_t GetSampleRate() override;  // SampleRate

    // Always Null: a custom music is made by its subclass, not loaded.
    static Ref<TMusic> Loader(IStreamMixStream* stream, const std::string& name);

    int32_t SampleRate = 44100;  // Hz
    int32_t Bits = 16;
    int32_t Channels = 2;
};
