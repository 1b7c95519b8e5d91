#pragma once

#include <cstdint>

#include "Object.h"

// The Load button: picks a track and starts it. Does nothing yet. 0.
int32_t OnLoadTrack(const Ref<Object>& button);
// The volume track-bar moved to `value` (0 to 19). Does nothing yet. 0.
int32_t OnVolumeSlider(const Ref<Object>& slider, uint16_t value);
