/*
 * Defines the engine's two framework-side registries and the one-time initialiser. The initialiser
 * brings up the modules they depend on, gives DriverMap and LoaderList fresh containers and
 * registers the framework-side classes.
 */
#include "StreamMixModule.h"

#include "ModuleOnce.h"
#include "RuntimeModule.h"
#include "StreamMixLoader.h"
#include "TAudioDriver.h"
#include "TCustomMusic.h"
#include "TMusic.h"
#include "TStreamMixChannel.h"
#include "TStreamMixDriver.h"
#include "TStreamMixEffect.h"
#include "TStreamMixSound.h"
#include "TStreamMixStreamDriver.h"

// Each registry is a reference to a heap-made Ref that is never deleted, so it still exists after
// static destructors run. It stays Null until InitStreamMixModule assigns it.
Ref<TMap>& DriverMap = *new Ref<TMap>();
Ref<TList>& LoaderList = *new Ref<TList>();

int32_t InitStreamMixModule() {
    static ModuleOnce once;
    if (!once.Begin()) return 0;
    InitRuntimeModule();
    InitAudioModule();
    InitLinkedListModule();
    InitMapModule();
    InitBankModule();
    InitSystemModule();
    InitStandardIOModule();
    DriverMap = CreateMap();
    RegisterType(typeid(TStreamMixStreamDriver));
    RegisterType(typeid(TStreamMixDriver));
    RegisterType(typeid(TStreamMixSound));
    RegisterType(typeid(TStreamMixChannel));
    RegisterType(typeid(TMusic));
    RegisterType(typeid(TStreamMixEffect));
    RegisterType(typeid(TCustomMusic));
    LoaderList = CreateList();
    RegisterType(typeid(StreamMixLoader));
    return 0;
}
