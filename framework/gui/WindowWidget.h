#pragma once

#include <QSize>
#include <QWidget>

#include <functional>

// A top-level window whose close box does not close it: it reports the
// request through the close handler and stays open. Its size is that of its
// outer frame, title bar and borders included, and it cannot be resized.
// Main thread only.
class WindowWidget : public QWidget {
public:
    WindowWidget();
    void SetCloseHandler(std::function<void()> onClose) { onClose_ = std::move(onClose); }

    // The outer frame's size, at least 1 x 1. The client area is what the
    // frame's borders leave of it; it is fitted again whenever the platform
    // tells the borders anew, which a window manager does only once it has
    // framed the shown window.
    void SetOuterSize(QSize outer);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void FitClientArea();

    std::function<void()> onClose_;
    QSize outer_{1, 1};
};
