#include "TAudioDriver.h"

#include <algorithm>
#include <vector>

#include "ExitHandlers.h"
#include "ModuleOnce.h"
#include "RuntimeModule.h"
#include "Strings.h"

namespace {

// Both are never destroyed: the exit handlers, which may run from
// std::atexit after this file's static destructors, still use them.

// Newest first.
std::vector<TAudioDriver*>& Registry() {
    static auto* drivers = new std::vector<TAudioDriver*>();
    return *drivers;
}

Ref<TAudioDriver>& Current() {
    static auto* current = new Ref<TAudioDriver>();
    return *current;
}

void ShutdownCurrent() {
    if (const Ref<TAudioDriver> driver = std::move(Current())) driver->Shutdown();
}

}  // namespace

TAudioDriver::TAudioDriver() { Registry().insert(Registry().begin(), this); }

TAudioDriver::~TAudioDriver() {
    auto& drivers = Registry();
    drivers.erase(std::remove(drivers.begin(), drivers.end(), this), drivers.end());
}

int32_t SetAudioDriver(std::string_view name) {
    // A driver made current here must be shut down at exit, whoever forgot
    // to bring the audio module up.
    InitAudioModule();
    const std::string wanted = StringToLower(name);
    // The walk goes over weak references: a driver's Name may make drivers
    // (not seen by this walk) or drop them (passed over once gone).
    std::vector<std::weak_ptr<Object>> drivers;
    drivers.reserve(Registry().size());
    for (TAudioDriver* driver : Registry()) drivers.push_back(driver->weak_from_this());
    Ref<TAudioDriver> found;
    for (const std::weak_ptr<Object>& weak : drivers) {
        const auto driver = std::static_pointer_cast<TAudioDriver>(weak.lock());
        if (driver && StringToLower(driver->Name()) == wanted) {
            found = driver;
            break;
        }
    }
    if (!found) return 0;

    ShutdownCurrent();
    if (found->Startup() == 0) return 0;
    Current() = std::move(found);
    return 1;
}

Ref<TAudioDriver> CurrentAudioDriver() { return Current(); }

int32_t InitAudioModule() {
    static ModuleOnce once;
    if (!once.Begin()) return 0;
    InitRuntimeModule();
    RegisterType(typeid(TAudioDriver));
    RegisterType(typeid(TSound));
    RegisterType(typeid(TChannel));
    RegisterType(typeid(TAudioSample));
    AddExitHandler(ShutdownCurrent);
    return 0;
}
