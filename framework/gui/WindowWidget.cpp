#include "WindowWidget.h"

#include <QCloseEvent>

WindowWidget::WindowWidget()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint) {}

void WindowWidget::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (onClose_) onClose_();
}
