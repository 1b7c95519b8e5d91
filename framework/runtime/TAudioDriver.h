#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Object.h"
#include "TAudioSample.h"
#include "TChannel.h"
#include "TSound.h"

// An audio output driver. Constructing one puts it at the head of the
// framework's driver registry, where SetAudioDriver finds it by name; it
// leaves the registry when destroyed. The registry does not hold drivers:
// whoever makes one keeps it (make it with NewObject). Main thread only.
class TAudioDriver : public Object {
public:
    TAudioDriver();
    ~TAudioDriver() override;

    // The name SetAudioDriver matches, ignoring case.
    virtual std::string Name() = 0;
    // Opens and starts the output; non-zero on success.
    virtual int32_t Startup() = 0;
    // Stops and closes the output; when it returns, no thread of the driver
    // runs any more.
    virtual int32_t Shutdown() = 0;
    // A sound over the sample's memory, which the sound holds; `flags` bit 0:
    // loop. Null when the driver cannot make one.
    virtual Ref<TSound> CreateSound(const Ref<TAudioSample>& sample, int32_t flags) = 0;
    // A new channel of this driver, with no sound on it yet; Null when the
    // driver has none to give.
    virtual Ref<TChannel> AllocChannel() = 0;
    // TSound::Load, which uses the current driver.
    virtual Ref<TSound> LoadSound(const Ref<Object>& url, int32_t flags) { return TSound::Load(url, flags); }
};

// Makes the first registered driver (from the head, so the last made first)
// whose Name equals `name` ignoring case the current one: when there is such
// a driver, the current driver is shut down, then the found one started, and
// it becomes current if its Startup gives non-zero (1); otherwise there is no
// current driver (0). A name that no driver bears gives 0 and leaves the
// current driver as it is, running. Brings the audio module up first.
int32_t SetAudioDriver(std::string_view name);

// The current driver; Null when none.
Ref<TAudioDriver> CurrentAudioDriver();

// The audio module's initialiser: adds the exit handler that shuts the current
// driver down before the process ends. Runs once; always 0.
int32_t InitAudioModule();
