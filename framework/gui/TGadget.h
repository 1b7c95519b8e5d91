#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <string_view>

#include "Object.h"

class TGraphics;

// Gadget styles.
constexpr int32_t kWindowTitled = 1;    // title bar with close box; the size given is the outer frame; fixed size
constexpr int32_t kButtonDefault = 4;   // the window's default push button
constexpr int32_t kButtonPush = 8;      // push button
constexpr int32_t kLabelLeft = 0;       // left-aligned text
constexpr int32_t kLabelCentred = 16;   // centred text
constexpr int32_t kSliderTrackBar = 5;  // horizontal track-bar
constexpr int32_t kCanvasPlain = 0;

// A window or a control in one. Gadgets are created by the Create* calls
// below, which keep them alive until FreeGadget. Positions and sizes are in
// pixels: a window's in screen coordinates, a control's relative to its
// window's client area; coordinates are taken within +-16777215 and sizes
// within 0 to 16777215 (a window's at least 1), the most a widget can have.
// Texts are drawn in GadgetFont() (GadgetFont.h). Main thread only.
//
// Events: a window's close box posts WindowClose (the window stays open); a
// button click posts GadgetAction; a slider moved by the user posts
// GadgetAction with its new value (SetSliderValue posts nothing).
class TGadget : public Object {
public:
    enum class Kind { Window, Canvas, Button, Label, Slider };

    TGadget(Kind kind, QWidget* widget, Ref<TGadget> parent);
    ~TGadget() override;

    Kind GetKind() const { return kind_; }
    // The Qt widget; null from FreeGadget on.
    QWidget* Widget() const { return widget_.data(); }
    const Ref<TGadget>& Parent() const { return parent_; }
    // A canvas's graphics; Null for other gadgets.
    const Ref<TGraphics>& Graphics() const { return graphics_; }
    void SetGraphics(Ref<TGraphics> graphics) { graphics_ = std::move(graphics); }

private:
    friend void FreeGadget(const Ref<TGadget>& gadget);

    const Kind kind_;
    QPointer<QWidget> widget_;
    const Ref<TGadget> parent_;
    Ref<TGraphics> graphics_;
};

// Each gives Null when a control has no parent window (or the parent has been
// freed).
Ref<TGadget> CreateWindow(std::string_view text, int32_t x, int32_t y, int32_t width, int32_t height,
                          const Ref<TGadget>& group, int32_t style);
Ref<TGadget> CreateButton(std::string_view text, int32_t x, int32_t y, int32_t width, int32_t height,
                          const Ref<TGadget>& group, int32_t style);
Ref<TGadget> CreateLabel(std::string_view text, int32_t x, int32_t y, int32_t width, int32_t height,
                         const Ref<TGadget>& group, int32_t style);
Ref<TGadget> CreateSlider(int32_t x, int32_t y, int32_t width, int32_t height, const Ref<TGadget>& group,
                          int32_t style);
// The canvas gets its graphics at creation, from the current graphics driver
// and flags (SetGraphicsDriver): a back buffer of its size, cleared.
Ref<TGadget> CreateCanvas(int32_t x, int32_t y, int32_t width, int32_t height, const Ref<TGadget>& group,
                          int32_t style);

// Slider range and value; a value outside the range is taken to its nearer end.
// Nothing for other gadgets.
void SetSliderRange(const Ref<TGadget>& slider, int32_t low, int32_t high);
void SetSliderValue(const Ref<TGadget>& slider, int32_t value);
int32_t SliderValue(const Ref<TGadget>& slider);

// Gives a window the focus and brings it to the front; gives a control the
// keyboard focus.
void ActivateGadget(const Ref<TGadget>& gadget);
// Schedules a repaint; of a canvas, the repaint of what its flips changed
// and is not on screen yet (the rest is shown already).
void RedrawGadget(const Ref<TGadget>& gadget);
// Closes a gadget, a window with all its gadgets; its Ref may live on, with
// no widget.
void FreeGadget(const Ref<TGadget>& gadget);

// The window that notices and requesters open over, so that a window manager
// keeps them in front of the application: its active window, else the last
// made of its windows that show; null when none shows.
QWidget* DialogParent();
