#pragma once

#include <QImage>
#include <QPointer>

#include <algorithm>

#include <cstdint>

#include "Object.h"

class CanvasWidget;

// The graphics of a canvas: a back buffer that drawing goes to, and a flip
// that shows it. The back buffer keeps its content across flips, so drawing
// accumulates until it is cleared. Pixels are 0xffRRGGBB; (0, 0) is the top
// left pixel, y grows downwards, and pixel (x, y) covers the square from
// (x, y) to (x + 1, y + 1). Graphics whose back buffer cannot be had (a size
// beyond memory or beyond what an image can hold) have no pixels: 0 x 0, and
// every drawing call does nothing. Main thread only.
class TGraphics : public Object {
public:
    TGraphics(int32_t width, int32_t height, CanvasWidget* canvas);

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

    // The pixel whose square holds (x, y); nothing outside the buffer.
    void Plot(float x, float y, uint32_t colour);
    // The pixels of the line from the pixel of (x1, y1) to that of (x2, y2),
    // the end pixel only when `withEndPixel`. Coordinates are taken within
    // +-32768; a line with a NaN or infinite end draws nothing.
    void DrawLine(float x1, float y1, float x2, float y2, bool withEndPixel, uint32_t colour);
    void Clear(uint32_t colour);
    // Shows the back buffer on the canvas, which keeps it: copies what was
    // drawn since the last flip to the canvas and schedules the repaint of
    // that part only. Nothing to copy or repaint when nothing was drawn.
    void Flip();

private:
    void Put(int64_t x, int64_t y, uint32_t colour) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) pixels_[y * stride_ + x] = colour;
    }
    // Adds the pixels from (left, top) to (right, bottom), both included and
    // in either order, to what the next flip shows; the part off the buffer
    // is left out.
    void Touch(int64_t left, int64_t top, int64_t right, int64_t bottom);
    // The same for pixels known to be on the buffer, in order.
    void TouchWithin(int32_t left, int32_t top, int32_t right, int32_t bottom) {
        drawnLeft_ = std::min(drawnLeft_, left);
        drawnTop_ = std::min(drawnTop_, top);
        drawnRight_ = std::max(drawnRight_, right);
        drawnBottom_ = std::max(drawnBottom_, bottom);
    }

    int32_t width_;   // 0 when the back buffer could not be had
    int32_t height_;
    QImage back_;
    uint32_t* pixels_;  // back_'s memory; back_ is never shared, so it stays put
    int64_t stride_;    // pixels per row
    QPointer<CanvasWidget> canvas_;
    // The bounding rectangle of what was drawn since the last flip, both
    // corners included; empty (left beyond right) when nothing was.
    int32_t drawnLeft_ = INT32_MAX;
    int32_t drawnTop_ = INT32_MAX;
    int32_t drawnRight_ = -1;
    int32_t drawnBottom_ = -1;
};
