#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "TestSupport.h"

namespace testsupport {

// Points HOME and the XDG folders at a fresh temporary folder for the whole
// test process (a death-test child gets its own), so that nothing a test
// runs reads or writes the user's own settings. Include this header in a test
// file; the folder is made before main and removed at exit.
class HeadlessHome {
public:
    HeadlessHome() {
        const std::string runtime = dir_.file("runtime");
        ::mkdir(runtime.c_str(), 0700);
        ::setenv("HOME", dir_.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", dir_.file("config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", dir_.file("cache").c_str(), 1);
        ::setenv("XDG_DATA_HOME", dir_.file("data").c_str(), 1);
        ::setenv("XDG_STATE_HOME", dir_.file("state").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Qt's own dialogs, which a test can answer, not a desktop's.
        ::unsetenv("QT_QPA_PLATFORMTHEME");
    }

private:
    TempDir dir_;
};

inline HeadlessHome headlessHome;

}  // namespace testsupport
