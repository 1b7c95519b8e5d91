#include "WindowWidget.h"

#include <QCloseEvent>
#include <QMargins>
#include <QWindow>

#include <algorithm>

WindowWidget::WindowWidget()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint) {}

void WindowWidget::SetOuterSize(QSize outer) {
    outer_ = outer.expandedTo(QSize(1, 1));
    FitClientArea();
}

void WindowWidget::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (onClose_) onClose_();
}

// The platform knows a window's borders from when it shows; under a window
// manager, from when the manager has framed it, which moves the client area
// within the frame.
void WindowWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FitClientArea();
}

void WindowWidget::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    FitClientArea();
}

void WindowWidget::FitClientArea() {
    const QWindow* handle = windowHandle();
    const QMargins frame = handle != nullptr ? handle->frameMargins() : QMargins();
    const QSize client(std::max(outer_.width() - frame.left() - frame.right(), 1),
                       std::max(outer_.height() - frame.top() - frame.bottom(), 1));
    if (minimumSize() != client || maximumSize() != client) setFixedSize(client);
}
