#include "AboutWindow.h"

int32_t ShowAbout(const Ref<Object>&) { return 0; }
