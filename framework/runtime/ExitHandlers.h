#pragma once

#include <functional>

// Exit handlers: work that must be done before the process ends, such as
// shutting down the current audio driver while the engine's globals still
// stand. Main thread only.

// Adds a handler. Handlers run once each, in the reverse order of their
// adding; a handler added while they run runs too.
void AddExitHandler(std::function<void()> handler);

// Runs every exit handler, then ends the process with exit code 0 through
// std::exit, so that what registered itself with std::atexit earlier (the
// engine's static clean-up) runs after the handlers. Does not return. A
// handler that calls EndProgram itself goes on with the handlers still left.
[[noreturn]] void EndProgram();

// Makes a std::exit from anywhere else (not only EndProgram) run the exit
// handlers first. Called by the runtime's initialiser.
void InstallExitTimeHandlerRun();
