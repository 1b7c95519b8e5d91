#include "ExitHandlers.h"

#include <cstdlib>
#include <utility>
#include <vector>

namespace {

std::vector<std::function<void()>>& Handlers() {
    // Never destroyed: the handlers may be run from std::atexit, after the
    // static destructors of this file would have run.
    static auto* handlers = new std::vector<std::function<void()>>();
    return *handlers;
}

// Takes each handler off the list before running it, so each runs once even
// when a handler ends the program itself.
void RunExitHandlers() {
    auto& handlers = Handlers();
    while (!handlers.empty()) {
        std::function<void()> handler = std::move(handlers.back());
        handlers.pop_back();
        if (handler) handler();
    }
}

}  // namespace

void AddExitHandler(std::function<void()> handler) { Handlers().push_back(std::move(handler)); }

void EndProgram() {
    RunExitHandlers();
    std::exit(0);
}

void InstallExitTimeHandlerRun() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    std::atexit(RunExitHandlers);
}
