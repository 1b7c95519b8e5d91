/*
 * Each handler ends the process through EndProgram. Only OnAppTerminate clears Running first.
 */
#include "ExitPaths.h"

#include "AppGlobals.h"
#include "DebugLog.h"
#include "ExitHandlers.h"

void OnAppTerminate() {
    Running = 0;
    EndProgram();
}

void OnMainWindowClose(const Ref<Object>&) {
    DebugLog("Window mywin wants to be closed");
    EndProgram();
}

void OnExit(const Ref<Object>&) { EndProgram(); }
