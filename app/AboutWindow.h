#pragma once

#include <cstdint>

#include "Object.h"

// The About button: shows the About window, with the product name, a
// disclaimer, an OK button and three link buttons, and runs its own event
// loop until the window is closed; 0 then. Main thread.
//
// While the window is open every event is taken here: a close box (of any
// window, the main window's too) or the OK button closes it; a link button
// opens its address (OpenURL) and closes it; everything else (display ticks,
// the main window's buttons and track-bar, AppTerminate) is dropped, so the
// display stands still while the track plays on. `button` is not used.
int32_t ShowAbout(const Ref<Object>& button);

// The About window's texts and the addresses its link buttons open.
inline constexpr const char* kAboutTitle = "ZODI PHASEWELL V1.0 by VELMAR AUDIO";
inline constexpr const char* kAboutProduct = "Varo Phasewell For 44.1k Stereo Tracks";
inline constexpr const char* kAboutDisclaimer = "This software is As-Is, use this software at own risk.";
inline constexpr const char* kWebSiteCaption = "WWW.VELMARAUDIO.EXAMPLE";
inline constexpr const char* kWebSiteUrl = "https://www.velmaraudio.example/";
inline constexpr const char* kFacebookCaption = "Velmar Audio @ FACEBOOK";
inline constexpr const char* kFacebookUrl = "https://www.facebook.com/velmaraudio";
inline constexpr const char* kTwitterCaption = "Velmar Audio @ TWITTER";
inline constexpr const char* kTwitterUrl = "https://twitter.com/velmaraudio";
