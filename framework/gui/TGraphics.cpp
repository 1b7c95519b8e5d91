/*
 * Drawing calls write straight into the back image's pixel memory and widen a bounding rectangle
 * of what changed; Flip copies only that rectangle into the canvas's front image, asks the canvas
 * to show it and resets the rectangle. Coordinates are clamped to +-32768 and floored to pixels,
 * and each pixel write is bounds-checked, so drawing off the buffer is dropped rather than
 * failing.
 */
#include "TGraphics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "CanvasWidget.h"

namespace {

// Bounds the work of a line: one from -1e9 to 1e9 becomes -32768 to 32768, at most 65536 Bresenham
// steps.
constexpr double kCoordinateLimit = 32768.0;

// Flooring rather than truncating puts -0.5 on pixel -1, off the buffer, not on pixel 0.
int64_t PixelOf(float coordinate) {
    return static_cast<int64_t>(std::floor(std::clamp(static_cast<double>(coordinate), -kCoordinateLimit, kCoordinateLimit)));
}

}  // namespace

// width_ and height_ are declared before back_, so the image is built from the raised sizes; that
// member order must stay.
TGraphics::TGraphics(int32_t width, int32_t height, CanvasWidget* canvas)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      back_(width_, height_, QImage::Format_RGB32),
      pixels_(reinterpret_cast<uint32_t*>(back_.bits())),
      stride_(back_.bytesPerLine() / 4),
      canvas_(canvas) {
    // A failed allocation leaves 0 x 0, so every bounds test rejects all pixels and Clear and
    // Touch do nothing.
    if (back_.isNull()) {
        width_ = 0;
        height_ = 0;
        return;
    }
    back_.fill(Qt::black);
}

void TGraphics::Plot(float x, float y, uint32_t colour) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    const int64_t px = PixelOf(x), py = PixelOf(y);
    if (px < 0 || py < 0 || px >= width_ || py >= height_) return;
    pixels_[py * stride_ + px] = colour;
    TouchWithin(static_cast<int32_t>(px), static_cast<int32_t>(py), static_cast<int32_t>(px), static_cast<int32_t>(py));
}

void TGraphics::DrawLine(float x1, float y1, float x2, float y2, bool withEndPixel, uint32_t colour) {
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
    int64_t x = PixelOf(x1), y = PixelOf(y1);
    const int64_t endX = PixelOf(x2), endY = PixelOf(y2);
    Touch(x, y, endX, endY);  // every pixel of the line lies within its ends' rectangle
    // Bresenham over the whole line, one pixel per step of the longer axis.
    const int64_t dx = std::llabs(endX - x), dy = -std::llabs(endY - y);
    const int64_t stepX = x < endX ? 1 : -1, stepY = y < endY ? 1 : -1;
    int64_t error = dx + dy;
    // Trace from (0,0) to (3,1): dx 3, dy -1, error 2; pixels (0,0), (1,0) and (2,1) are put and
    // the loop stops on (3,1), which is put only for withEndPixel.
    while (x != endX || y != endY) {
        Put(x, y, colour);
        const int64_t twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += stepX;
        }
        if (twice <= dx) {
            error += dx;
            y += stepY;
        }
    }
    if (withEndPixel) Put(endX, endY, colour);
}

void TGraphics::Clear(uint32_t colour) {
    // Rows are addressed by stride_, since an image row may hold more than width_ pixels.
    for (int32_t row = 0; row < height_; ++row) std::fill_n(pixels_ + row * stride_, width_, colour);
    Touch(0, 0, width_ - 1, height_ - 1);
}

void TGraphics::Touch(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min<int64_t>(right, width_ - 1);
    bottom = std::min<int64_t>(bottom, height_ - 1);
    if (left > right || top > bottom) return;
    TouchWithin(static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                static_cast<int32_t>(bottom));
}

void TGraphics::Flip() {
    // canvas_ turns null once the canvas widget is deleted.
    if (canvas_ == nullptr || back_.isNull() || drawnLeft_ > drawnRight_) return;
    const QRect drawn(QPoint(drawnLeft_, drawnTop_), QPoint(drawnRight_, drawnBottom_));
    drawnLeft_ = drawnTop_ = INT32_MAX;
    drawnRight_ = drawnBottom_ = -1;
    QImage& front = canvas_->Front();
    // A front image of another size or format, such as an empty one before the first flip, is
    // replaced by a full copy and shown whole.
    if (front.size() != back_.size() || front.format() != back_.format()) {
        front = back_.copy();
        canvas_->Show(front.rect());
        return;
    }
    uint32_t* const shown = reinterpret_cast<uint32_t*>(front.bits());
    const size_t rowBytes = static_cast<size_t>(drawn.width()) * sizeof(uint32_t);
    // The front is indexed with the back's stride_, which holds because size and format matched
    // above.
    for (int64_t row = drawn.top(); row <= drawn.bottom(); ++row) {
        std::memcpy(shown + row * stride_ + drawn.left(), pixels_ + row * stride_ + drawn.left(), rowBytes);
    }
    canvas_->Show(drawn);
}
