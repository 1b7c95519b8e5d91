#pragma once

#include <cstdint>
#include <string_view>

#include "Object.h"

// Loading the track and setting its volume. Main thread; each handler
// returns 0.

// The Load button: shows the open-file requester with the engine's filter
// (every supported extension, one group per loader, all files) and starts
// the chosen file with StartTrack; a cancelled requester changes nothing.
// `button` is not used.
int32_t OnLoadTrack(const Ref<Object>& button);

// Replaces the current track with the one at `path` and starts it:
// - unless `force` is non-zero, a path that is not an existing regular file
//   (a directory, a missing path, the empty path of a cancel) changes nothing;
// - the current track is stopped before the file is opened;
// - when no loader accepts the file, the stopped track stays TrackChannel,
//   the canvas and PlotX are left as they are, and no message is shown;
// - otherwise the new channel becomes TrackChannel (the old one is let go),
//   the back buffer is cleared, PlotX becomes 0 and the track plays at the
//   engine's default volume of 1.0, whatever the track-bar shows.
// With `force`, the path goes to the loaders as it is (an "incbin::" name,
// for one).
int32_t StartTrack(std::string_view path, int32_t force);

// The volume track-bar moved to `value` (0 to 19): with a track, its volume
// becomes value / 19 (TrackVolume); without one nothing happens, and nothing
// is kept for a later track. `slider` is not used.
int32_t OnVolumeSlider(const Ref<Object>& slider, uint16_t value);

// Track-bar value of full volume.
constexpr double VolumeDivisor = 19.0;
