#pragma once

#include <cstdio>

#include "TAudioDriver.h"

namespace testsupport {

// Stands in for the engine's audio driver in tests that end the process: it
// answers to "StreamMix RtAudio" and writes "driver started" and "driver shut
// down" to standard error, where a death test reads them.
class StandInAudioDriver : public TAudioDriver {
public:
    // Shut-downs so far, in this process.
    static inline int shutdowns = 0;

    std::string Name() override { return "StreamMix RtAudio"; }
    int32_t Startup() override {
        std::fprintf(stderr, "driver started\n");
        return 1;
    }
    int32_t Shutdown() override {
        ++shutdowns;
        std::fprintf(stderr, "driver shut down\n");
        return 1;
    }
    Ref<TSound> CreateSound(const Ref<TAudioSample>&, int32_t) override { return nullptr; }
    Ref<TChannel> AllocChannel() override { return nullptr; }
};

// A channel that does nothing and never plays.
class NullChannel : public TChannel {
public:
    int32_t Stop() override { return 0; }
    int32_t SetPaused(int32_t) override { return 0; }
    int32_t SetVolume(float) override { return 0; }
    int32_t SetPan(float) override { return 0; }
    int32_t SetDepth(float) override { return 0; }
    int32_t SetRate(float) override { return 0; }
    int32_t Playing() override { return 0; }
};

// Stands for a channel of the engine's: writes "channel released" to standard
// error when its last reference goes, which for the engine's would reach into
// the engine.
class StandInChannel : public NullChannel {
public:
    ~StandInChannel() override { std::fprintf(stderr, "channel released\n"); }
};

// Stands for the engine's static clean-up, which registers itself with
// std::atexit before the framework starts: writes how many shut-downs came
// before it.
inline void StandInEngineCleanup() {
    std::fprintf(stderr, "engine clean-up after %d shutdown(s)\n", StandInAudioDriver::shutdowns);
}

}  // namespace testsupport
