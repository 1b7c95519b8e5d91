#pragma once

#include <cstdint>

#include "Object.h"

// A 2D drawing driver. This framework has one, drawing with Qt into the
// canvas's memory.
class TGraphicsDriver : public Object {};

// Graphics flags.
constexpr int32_t kGraphicsBackBuffer = 2;

// Our Qt 2D driver (the framework's only one; never Null).
Ref<TGraphicsDriver> Direct3D7Driver2D();

// The driver and flags that canvases created from now on get their graphics
// from. A Null driver: new canvases have no graphics, and drawing on them does
// nothing. Until called, the Qt driver with kGraphicsBackBuffer.
void SetGraphicsDriver(const Ref<TGraphicsDriver>& driver, int32_t flags = kGraphicsBackBuffer);
Ref<TGraphicsDriver> CurrentGraphicsDriver();
int32_t CurrentGraphicsFlags();

// The 2D module's initialiser: makes the Qt driver current. Runs once; always 0.
int32_t InitD3D7Graphics2DModule();
