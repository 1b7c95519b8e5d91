/*
 * Draw2D keeps one process-wide drawing target and colour. Plot, DrawLine, ClearScreen and Flip
 * pass the call on to that TGraphics, with the current colour where it applies. Each of them
 * checks for a target first and returns without effect when there is none. SetGraphics and
 * SetColor only change the shared state that later calls read.
 */
#include "Draw2D.h"

#include <algorithm>

namespace {

struct DrawState {
    Ref<TGraphics> graphics;
    uint32_t colour = 0xffffffffu;
};

DrawState& State() {
    static auto* state = new DrawState();
    return *state;
}

uint32_t Pack(int32_t red, int32_t green, int32_t blue) {
    const auto part = [](int32_t value) { return static_cast<uint32_t>(std::clamp(value, 0, 255)); };
    // The alpha byte is always opaque. For example, SetColor(300, 128, -5) clamps to 255, 128, 0
    // and packs to 0xffff8000.
    return 0xff000000u | part(red) << 16 | part(green) << 8 | part(blue);
}

}  // namespace

Ref<TGraphics> CanvasGraphics(const Ref<TGadget>& canvas) { return canvas ? canvas->Graphics() : nullptr; }

void SetGraphics(const Ref<TGraphics>& graphics) { State().graphics = graphics; }

Ref<TGraphics> CurrentGraphics() { return State().graphics; }

void SetColor(int32_t red, int32_t green, int32_t blue) { State().colour = Pack(red, green, blue); }

void Plot(float x, float y) {
    if (TGraphics* graphics = State().graphics.get()) graphics->Plot(x, y, State().colour);
}

void DrawLine(float x1, float y1, float x2, float y2, int32_t withEndPixel) {
    if (TGraphics* graphics = State().graphics.get()) {
        graphics->DrawLine(x1, y1, x2, y2, withEndPixel != 0, State().colour);
    }
}

void ClearScreen() {
    if (TGraphics* graphics = State().graphics.get()) graphics->Clear(0xff000000u);
}

void Flip(int32_t) {
    if (TGraphics* graphics = State().graphics.get()) graphics->Flip();
}
