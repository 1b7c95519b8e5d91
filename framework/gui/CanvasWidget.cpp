#include "CanvasWidget.h"

#include <QPaintEvent>
#include <QPainter>

CanvasWidget::CanvasWidget(QWidget* parent, int width, int height)
    : QWidget(parent), front_(width, height, QImage::Format_RGB32) {
    front_.fill(Qt::black);
    // Every pixel is painted from the front image: Qt need not clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CanvasWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.drawImage(event->rect(), front_, event->rect());
}
