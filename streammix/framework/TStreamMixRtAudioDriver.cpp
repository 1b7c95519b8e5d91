/*
 * Keeps one process-wide TStreamMixRtAudioDriver and brings it up once. The module's init makes it
 * through Create, then enters that same instance in DriverMap, so the framework's registry and the
 * engine's name map share one object.
 */
#include "TStreamMixRtAudioDriver.h"

#include "ModuleOnce.h"
#include "RtAudioDriver.h"
#include "RuntimeModule.h"
#include "StreamMixModule.h"
#include "TStreamMixStreamDriver.h"

// A reference to a Ref that is allocated and never freed, so no exit-time destructor ever runs on
// it.
Ref<TStreamMixRtAudioDriver>& RtAudioDriverInstance = *new Ref<TStreamMixRtAudioDriver>();

TStreamMixRtAudioDriver::~TStreamMixRtAudioDriver() { StreamMix_DeleteRtAudioDriver(_driver); }

Ref<TStreamMixRtAudioDriver> TStreamMixRtAudioDriver::Create(const std::string& name) {
    if (RtAudioDriverInstance) return RtAudioDriverInstance;
    const Ref<TStreamMixRtAudioDriver> driver = NewObject<TStreamMixRtAudioDriver>();
    driver->_driver = StreamMix_CreateRtAudioDriver();
    driver->_name = name;
    RtAudioDriverInstance = driver;
    return driver;
}

int32_t InitRtAudioModule() {
    static ModuleOnce once;
    if (!once.Begin()) return 0;
    InitRuntimeModule();
    InitStreamMixModule();
    RegisterType(typeid(TStreamMixRtAudioDriver));
    TStreamMixRtAudioDriver::Create(kStreamMixRtAudioDriverName);
    TStreamMixStreamDriver::AddDriver(RtAudioDriverInstance, kStreamMixRtAudioDriverName);
    return 0;
}
