#pragma once

#include <cmath>
#include <cstdint>

#include <cstdlib>
#include <string>
#include <string_view>

#include "Draw2D.h"
#include "GuiModule.h"
#include "TGadget.h"
#include "TGraphicsDriver.h"

namespace testsupport {

// A window of the main window's size and place with a canvas where the main
// window has it, 1024 x 480, made the current graphics; on Qt's offscreen
// platform unless QT_QPA_PLATFORM names another.
struct ScopeGadgets {
    Ref<TGadget> window;
    Ref<TGadget> canvas;
};
inline ScopeGadgets OpenScopeCanvas(std::string_view title) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    InitGuiDriverModule();
    SetGraphicsDriver(Direct3D7Driver2D(), kGraphicsBackBuffer);
    ScopeGadgets scope;
    scope.window = CreateWindow(title, 48, 100, 1049, 585, nullptr, kWindowTitled);
    scope.canvas = CreateCanvas(9, 6, 1024, 480, scope.window, kCanvasPlain);
    SetGraphics(CanvasGraphics(scope.canvas));
    return scope;
}

// What one display tick of a playing track draws on the current graphics,
// with the same calls and geometry as the monitor's trace: the left and right
// dots of 512 frames from x = `startX` on, 0.001 pixel apart, then a marker
// triangle on both traces for each mono frame (two a tick here). The sample
// values are a fixed function of `tick` and the frame, so that a run draws
// the same pixels everywhere. Returns the x after the tick.
inline float DrawTraceTick(float startX, int32_t tick) {
    const auto left = [tick](int32_t frame) { return static_cast<float>((frame * 37 + tick * 11) % 199 - 99) / 100.0f; };
    const auto right = [&](int32_t frame) {
        return (frame + 37 * tick) % 256 == 0 ? left(frame) : static_cast<float>((frame * 53 + tick * 7) % 199 - 99) / 100.0f;
    };
    float x = startX;
    for (int32_t frame = 0; frame < 512; ++frame) {
        SetColor(32, 104, 32);
        Plot(x, left(frame) * 100.0f + 120.0f);
        SetColor(32, 32, 104);
        Plot(x, right(frame) * 100.0f + 355.0f);
        x += 0.001f;
    }
    x = startX;
    for (int32_t frame = 0; frame < 512; ++frame) {
        const float value = left(frame);
        if (value == right(frame) && value != 0.0f) {
            SetColor(230, 88, 99);
            for (const float y : {value * 100.0f + 120.0f, value * 100.0f + 355.0f}) {
                // Three points on an ellipse of radii 7 and 6 from 6 degrees,
                // centred 7 pixels left of the frame; lines 0-2, 1-0, 2-1.
                const double cx = static_cast<double>(static_cast<int32_t>(x)) - 7.0;
                int32_t px[3], py[3];
                for (int32_t k = 0; k < 3; ++k) {
                    const double radians = (120.0 * k + 6.0) * 3.14159265358979323846 / 180.0;
                    px[k] = static_cast<int32_t>(cx + std::cos(radians) * 7.0);
                    py[k] = static_cast<int32_t>(static_cast<double>(y) + std::sin(radians) * 6.0);
                }
                for (int32_t k = 0; k < 3; ++k) {
                    const int32_t j = (k + 2) % 3;
                    DrawLine(static_cast<float>(px[k]), static_cast<float>(py[k]), static_cast<float>(px[j]),
                             static_cast<float>(py[j]), 1);
                }
            }
        }
        x += 0.001f;
    }
    return x;
}

// One whole display tick on `canvas`, the current graphics, from x = `x`:
// what DrawTraceTick draws, RedrawGadget, Flip, the wrap to a cleared canvas
// at x 1023 as the monitor makes it, then the platform's messages, where the
// canvas is repainted. Returns the next tick's x.
inline float ShowTraceTick(const Ref<TGadget>& canvas, float x, int32_t tick) {
    x = DrawTraceTick(x, tick);
    RedrawGadget(canvas);
    Flip(0);
    if (x >= 1023.0f) {
        x = 0.0f;
        ClearScreen();
        Flip(-1);
    }
    PollSystem();
    return x;
}

// A run of display ticks on `canvas`, which must be the current graphics and
// 1024 x 480: cleared, then 260 ticks from x 1000 (wrapping on the way); then
// one more tick drawn and not flipped, which must not show. What the canvas
// then shows is the image at TraceRunImagePath().
inline void DrawTraceRun(const Ref<TGadget>& canvas) {
    ClearScreen();
    Flip(-1);
    PollSystem();
    float x = 1000.0f;
    int32_t tick = 0;
    for (; tick < 260; ++tick) x = ShowTraceTick(canvas, x, tick);
    DrawTraceTick(x, tick);
    PollSystem();
}

// The image that DrawTraceRun shows, as the canvas showed it when every flip
// copied the whole back buffer and repainted the whole canvas.
inline std::string TraceRunImagePath() {
    const char* source = std::getenv("STREAMMIX_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/tests/framework/gui/data/trace-run.png";
}

}  // namespace testsupport
