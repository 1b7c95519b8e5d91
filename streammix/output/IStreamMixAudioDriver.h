#pragma once

#include <cstdint>

class IStreamMixChannel;

// The engine's output driver: opens the sound device and runs the global mix
// (MixAllChannels) on the device's own thread for every block it needs.
//
// Threads: every operation runs on the main thread. Startup starts the
// device's audio thread; Shutdown and destruction stop it and wait for it,
// so the calling thread must hold no engine lock (neither MixerMutex nor a
// channel's mutex), or the wait never ends.
class IStreamMixAudioDriver {
public:
    // Opens and starts the output. 1 when the output runs (also when it was
    // running already); 0 when it cannot be opened, with the reason written
    // to standard error. A driver whose Startup failed can be started again.
    virtual int32_t Startup() = 0;
    // Closes the output; the mix is no longer called once it returns. Result 1.
    virtual int32_t Shutdown() = 0;
    // Does nothing; kept for the drivers' common shape.
    virtual void NoOp() = 0;
    // A new channel without music, already listed for the global mix.
    // Owned by the engine's channel list.
    virtual IStreamMixChannel* AllocChannel();
    // Shuts the output down if it still runs (see Shutdown for the locks).
    virtual ~IStreamMixAudioDriver() = default;
};
