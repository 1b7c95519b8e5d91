#pragma once

#include <QWidget>

#include <functional>

// A top-level window whose close box does not close it: it reports the
// request through the close handler and stays open.
class WindowWidget : public QWidget {
public:
    WindowWidget();
    void SetCloseHandler(std::function<void()> onClose) { onClose_ = std::move(onClose); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<void()> onClose_;
};
