/*
 * CanvasWidget keeps the image its graphics draw into and the region of it that has changed but is
 * not yet on screen. Show adds a rectangle to that region and asks Qt for a repaint. paintEvent
 * copies each rectangle Qt asks for straight from the image, then removes those rectangles from
 * the region.
 */
#include "CanvasWidget.h"

#include <QPaintEvent>
#include <QPainter>

CanvasWidget::CanvasWidget(QWidget* parent, int width, int height)
    : QWidget(parent), front_(width, height, QImage::Format_RGB32) {
    front_.fill(Qt::black);
    // Every pixel is painted from the front image: Qt need not clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CanvasWidget::Show(const QRect& rect) {
    unpainted_ += rect;
    update(rect);
}

void CanvasWidget::RepaintChanged() {
    if (!unpainted_.isEmpty()) update(unpainted_);
}

void CanvasWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    for (const QRect& rect : event->region()) painter.drawImage(rect, front_, rect);
    unpainted_ -= event->region();
}
