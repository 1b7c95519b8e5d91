#pragma once

#include "Object.h"

// The three ways the program ends. Each ends the process through EndProgram:
// the exit handlers run (the audio driver is shut down), then the process
// exits with code 0. None returns.

// The platform asked the application to end: clears Running first.
[[noreturn]] void OnAppTerminate();
// The main window's close box: writes "Window mywin wants to be closed" to
// the debug log first. `window` is not used.
[[noreturn]] void OnMainWindowClose(const Ref<Object>& window);
// The Exit button. `button` is not used.
[[noreturn]] void OnExit(const Ref<Object>& button);
