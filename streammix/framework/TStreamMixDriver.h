#pragma once

#include <cstdint>
#include <string>

#include "Object.h"
#include "TAudioDriver.h"

class IStreamMixAudioDriver;

// Adapts an engine output driver (`_driver`) to the framework's audio
// drivers: the framework starts and stops it, and asks it for sounds and
// channels, made as TStreamMixSound and TStreamMixChannel. Constructing one
// puts it in the framework's driver registry (TAudioDriver). A subclass
// supplies the engine driver and a class function Create(name). Main thread;
// Startup starts the engine's audio thread, Shutdown stops it (so neither
// may run while the caller holds an engine lock).
class TStreamMixDriver : public TAudioDriver {
public:
    // `_name`.
    std::string Name() override;
    // The engine driver's Startup: 1 when the output runs, 0 when it cannot
    // be opened (or there is no engine driver).
    int32_t Startup() override;
    // The engine driver's Shutdown; 0 without an engine driver.
    int32_t Shutdown() override;
    // A sound over the sample's memory, in the sample's own format (formats
    // 1 to 6; the bytes are read in place, unconverted), looping when bit 0
    // of `flags` is set. The engine sound keeps the sample's memory alive
    // for as long as it lives. Null for a Null sample, a format outside 1 to
    // 6, a negative length, or one whose bytes (length times the bytes per
    // frame of the format) reach past the memory the sample holds from
    // `samples` on, whatever its fields now say.
    Ref<TSound> CreateSound(const Ref<TAudioSample>& sample, int32_t flags) override;
    // A new TStreamMixChannel over a new engine channel, listed for the mix,
    // with no music and not playing. Null without an engine driver.
    Ref<TChannel> AllocChannel() override;

    IStreamMixAudioDriver* _driver = nullptr;  // the engine driver; 0 for none
    std::string _name;                         // the name the driver answers to
};
