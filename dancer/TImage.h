#pragma once
// A picture control: shows its picture unscaled at its top left and reports
// the mouse to its window's handlers. Nothing is smoothed, so on a screen with
// a whole scale factor every pixel of the picture stays a crisp square.

#include <QImage>
#include <QWidget>

class TImage : public QWidget {
    Q_OBJECT
public:
    TImage(QWidget* parent, const QRect& placeAndSize);

    // The picture shown. Change it in place (the dance loop decodes straight
    // into it), then call update() to have it repainted, or update(rect) for
    // the part that changed: only that part is painted.
    QImage& Picture() { return picture_; }
    const QImage& Picture() const { return picture_; }
    // Paint pixels of `key` (in an RGB32 picture) fully transparent, for a
    // window with an alpha channel; the picture itself keeps them.
    void SetTransparentKey(QRgb key);
    // Where on the screen a mouse button was last pressed on the control.
    QPoint PressedAt() const { return pressedAt_; }

signals:
    void MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos);
    // A left-button press and release, both on the control.
    void Click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage picture_;
    bool keyed_ = false;
    QRgb key_ = 0;
    QImage keyedCopy_; // what is painted when keyed_: the picture with the key cleared
    bool leftPressed_ = false;
    QPoint pressedAt_;
};
