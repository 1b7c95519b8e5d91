#pragma once

#include <cstdint>

#include "Object.h"
#include "TGadget.h"
#include "TGraphics.h"

// 2D drawing on the current graphics (SetGraphics). Without current
// graphics every call does nothing. Main thread only.

// A canvas's graphics; Null for other gadgets and for a canvas made without
// a graphics driver.
Ref<TGraphics> CanvasGraphics(const Ref<TGadget>& canvas);
// Makes `graphics` the target of the calls below (Null: none).
void SetGraphics(const Ref<TGraphics>& graphics);
Ref<TGraphics> CurrentGraphics();

// The drawing colour from now on; each part is taken into 0..255. Starts
// white.
void SetColor(int32_t red, int32_t green, int32_t blue);

void Plot(float x, float y);
// `withEndPixel` 1 (the default) draws the line's end pixel too.
void DrawLine(float x1, float y1, float x2, float y2, int32_t withEndPixel = 1);
// Fills the back buffer with black.
void ClearScreen();
// Shows the back buffer, which keeps its content. `sync`: 0 does not wait for
// the display's vertical blank, -1 waits; this platform shows the frame at
// the canvas's next repaint either way.
void Flip(int32_t sync = -1);
