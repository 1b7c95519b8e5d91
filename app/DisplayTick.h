#pragma once

#include <cstdint>

// The drawing of one display tick on ScopeCanvas: the left and right dots of
// the latest captured block, then the markers of its mono frames. Both return
// 0. They draw nothing yet.
int32_t DrawSignalDots();
int32_t DrawZodiMarks();
