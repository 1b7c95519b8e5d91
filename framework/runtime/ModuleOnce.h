#pragma once

// The once-only flag of a module initialiser. Begin() is true on the first
// call only; the flag is set before the module does any work, so a nested
// call (a module whose set-up reaches its own initialiser again) returns at
// once:
//
//     int InitFooModule() {
//         static ModuleOnce once;
//         if (!once.Begin()) return 0;
//         ...
//     }
class ModuleOnce {
public:
    bool Begin() {
        if (started_) return false;
        started_ = true;
        return true;
    }

private:
    bool started_ = false;
};
