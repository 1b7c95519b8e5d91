#include "TrackLoading.h"

int32_t OnLoadTrack(const Ref<Object>&) { return 0; }

int32_t OnVolumeSlider(const Ref<Object>&, uint16_t) { return 0; }
