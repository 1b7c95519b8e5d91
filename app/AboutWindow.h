#pragma once

#include <cstdint>

#include "Object.h"

// The About button: shows the About window until it is closed. Does nothing
// yet. 0.
int32_t ShowAbout(const Ref<Object>& button);
