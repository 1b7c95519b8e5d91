#include "AppMain.h"
#include "RuntimeModule.h"

int main(int argc, char** argv) {
    FrameworkStartup(argc, argv);
    AppMain();  // never returns: the program ends from its event loop
    return 0;
}
