#pragma once

#include <cstdint>

#include "Object.h"
#include "TEvent.h"

// Dispatches one event of the application's loop; always 0. Does nothing
// while Running is 0, for a Null event, and for every event but these:
//   TimerTick from FrameTimer      the display tick
//   WindowClose from mywin         OnMainWindowClose
//   GadgetAction from LoadButton, AboutButton, ExitButton or VolumeSlider
//                                  OnLoadTrack, ShowAbout, OnExit, OnVolumeSlider
//   AppTerminate                   OnAppTerminate
int32_t HandleEvent(const Ref<TEvent>& event);
