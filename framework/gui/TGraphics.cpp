#include "TGraphics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CanvasWidget.h"

namespace {

constexpr double kCoordinateLimit = 32768.0;

int64_t PixelOf(float coordinate) {
    return static_cast<int64_t>(std::floor(std::clamp(static_cast<double>(coordinate), -kCoordinateLimit, kCoordinateLimit)));
}

}  // namespace

TGraphics::TGraphics(int32_t width, int32_t height, CanvasWidget* canvas)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      back_(width_, height_, QImage::Format_RGB32),
      pixels_(reinterpret_cast<uint32_t*>(back_.bits())),
      stride_(back_.bytesPerLine() / 4),
      canvas_(canvas) {
    if (back_.isNull()) {
        width_ = 0;
        height_ = 0;
        return;
    }
    back_.fill(Qt::black);
}

void TGraphics::Plot(float x, float y, uint32_t colour) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    Put(PixelOf(x), PixelOf(y), colour);
}

void TGraphics::DrawLine(float x1, float y1, float x2, float y2, bool withEndPixel, uint32_t colour) {
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
    int64_t x = PixelOf(x1), y = PixelOf(y1);
    const int64_t endX = PixelOf(x2), endY = PixelOf(y2);
    // Bresenham over the whole line, one pixel per step of the longer axis.
    const int64_t dx = std::llabs(endX - x), dy = -std::llabs(endY - y);
    const int64_t stepX = x < endX ? 1 : -1, stepY = y < endY ? 1 : -1;
    int64_t error = dx + dy;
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
    for (int32_t row = 0; row < height_; ++row) std::fill_n(pixels_ + row * stride_, width_, colour);
}

void TGraphics::Flip() {
    if (canvas_ == nullptr || back_.isNull()) return;
    QImage& front = canvas_->Front();
    if (front.size() == back_.size() && front.format() == back_.format()) {
        std::memcpy(front.bits(), back_.constBits(), static_cast<size_t>(back_.sizeInBytes()));
    } else {
        front = back_.copy();
    }
    canvas_->update();
}
