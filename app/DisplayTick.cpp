#include "DisplayTick.h"

int32_t DrawSignalDots() { return 0; }

int32_t DrawZodiMarks() { return 0; }
