#pragma once

#include <QImage>
#include <QWidget>

// The visible face of a canvas: shows its front image, which its graphics
// replace on every flip.
class CanvasWidget : public QWidget {
public:
    CanvasWidget(QWidget* parent, int width, int height);
    QImage& Front() { return front_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage front_;
};
