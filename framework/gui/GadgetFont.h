#pragma once

#include <QFont>

// The font of every gadget's text: DejaVu Sans Condensed at 11 pixels, from
// Debian's fonts-dejavu-extra. The gadget sizes an application gives are made
// for a small dialog font; in this one a line is 13 pixels high and the texts
// run narrow enough that every caption the stereo monitor puts into a button
// or a label fits its gadget whole, inside the style's margins, with room to
// spare. A window gets it at creation and its controls take it from there.
// Main thread only.
inline constexpr const char* kGadgetFontFamily = "DejaVu Sans Condensed";
inline constexpr int kGadgetFontPixels = 11;

QFont GadgetFont();
