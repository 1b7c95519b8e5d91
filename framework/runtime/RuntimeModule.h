#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Start-up of the framework runtime.

// Records the program's arguments (argv[0] is the program's path). Called once
// by the program's entry before anything else of the framework.
void FrameworkStartup(int argc, char** argv);

// The arguments recorded by FrameworkStartup; empty when it was not called.
const std::vector<std::string>& AppArgs();

// The runtime's module initialiser: object types, and the exit-time run of the
// exit handlers (see ExitHandlers.h). Runs once; always 0.
int32_t InitRuntimeModule();

// Initialisers of runtime modules that need no set-up of their own beyond the
// runtime's; each runs it and returns 0.
int32_t InitLinkedListModule();
int32_t InitMapModule();
int32_t InitBankModule();
int32_t InitSystemModule();
int32_t InitStandardIOModule();
