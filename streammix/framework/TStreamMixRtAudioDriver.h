#pragma once

#include <cstdint>
#include <string>

#include "Object.h"
#include "TStreamMixDriver.h"

// The name the engine's output driver answers to.
inline constexpr const char* kStreamMixRtAudioDriverName = "StreamMix RtAudio";

// The engine's one output driver as a framework audio driver: the engine's
// RtAudioDriver (default output device, 44,100 Hz stereo float) under the
// name "StreamMix RtAudio". Main thread.
class TStreamMixRtAudioDriver final : public TStreamMixDriver {
public:
    // Destroys the engine driver (shutting its output down first if it
    // runs). Never runs in a normal run: RtAudioDriverInstance holds it.
    ~TStreamMixRtAudioDriver() override;

    // The single instance: made on the first call (an engine RtAudioDriver
    // that looks for the default output device and opens nothing, answering
    // to `name`, put in the framework's registry); later calls return it
    // unchanged, whatever the name.
    static Ref<TStreamMixRtAudioDriver> Create(const std::string& name);
};

// The single TStreamMixRtAudioDriver; Null until the first Create. Never
// destroyed.
extern Ref<TStreamMixRtAudioDriver>& RtAudioDriverInstance;

// Runs once (later calls return at once): brings up the runtime and the
// engine module, registers TStreamMixRtAudioDriver, makes the instance
// under "StreamMix RtAudio" and adds it to DriverMap. Main thread, during
// start-up. Always 0.
int32_t InitRtAudioModule();
