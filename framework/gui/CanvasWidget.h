#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QWidget>

// The visible face of a canvas: shows its front image, which its graphics
// update on every flip. Main thread only.
class CanvasWidget : public QWidget {
public:
    CanvasWidget(QWidget* parent, int width, int height);
    QImage& Front() { return front_; }

    // `rect` of the front image has changed: schedules its repaint.
    void Show(const QRect& rect);
    // Schedules the repaint of what has changed in the front image and has
    // not been painted yet, if anything. What is on screen already stays;
    // parts that the platform uncovers are repainted without asking.
    void RepaintChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage front_;
    QRegion unpainted_;  // changed in front_ since it was last painted
};
