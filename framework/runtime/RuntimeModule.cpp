/*
 * Stores the program's arguments and runs the module initialisers. Each guarded initialiser does
 * its work once. The list, map and bank initialisers bring the runtime up before registering their
 * own type.
 */
#include "RuntimeModule.h"

#include "ExitHandlers.h"
#include "ModuleOnce.h"
#include "Object.h"
#include "TBank.h"
#include "TList.h"
#include "TMap.h"
#include "TString.h"

namespace {

std::vector<std::string>& Args() {
    static std::vector<std::string> args;
    return args;
}

}  // namespace

void FrameworkStartup(int argc, char** argv) {
    // A zero or negative argc records no arguments; otherwise argv must hold argc entries.
    Args().assign(argv, argv + (argc > 0 ? argc : 0));
}

const std::vector<std::string>& AppArgs() { return Args(); }

int32_t InitRuntimeModule() {
    static ModuleOnce once;
    // Later calls return 0 at once and register nothing again.
    if (!once.Begin()) return 0;
    RegisterType(typeid(Object));
    RegisterType(typeid(TString));
    InstallExitTimeHandlerRun();
    return 0;
}

int32_t InitLinkedListModule() {
    static ModuleOnce once;
    if (!once.Begin()) return 0;
    InitRuntimeModule();
    RegisterType(typeid(TList));
    return 0;
}

int32_t InitMapModule() {
    static ModuleOnce once;
    if (!once.Begin()) return 0;
    InitRuntimeModule();
    RegisterType(typeid(TMap));
    return 0;
}

int32_t InitBankModule() {
    static ModuleOnce once;
    if (!once.Begin()) return 0;
    InitRuntimeModule();
    RegisterType(typeid(TBank));
    return 0;
}

// Unguarded, but each call stops at InitRuntimeModule's own guard.
int32_t InitSystemModule() {
    InitRuntimeModule();
    return 0;
}

int32_t InitStandardIOModule() {
    InitRuntimeModule();
    return 0;
}
