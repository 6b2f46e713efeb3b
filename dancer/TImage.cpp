/*
 * Paints the damaged part of a picture and turns Qt's mouse events into the MouseMove and Click
 * signals. With a key set and an RGB32 picture, painting goes through a second image whose key
 * pixels are zero; otherwise the picture is drawn directly. A press leaves the state that the
 * release handler tests.
 */
#include "TImage.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

TImage::TImage(QWidget* parent, const QRect& placeAndSize) : QWidget(parent) {
    setGeometry(placeAndSize);
}

void TImage::SetTransparentKey(QRgb key) {
    keyed_ = true;
    key_ = key;
}

void TImage::paintEvent(QPaintEvent* event) {
    // Only what is to be repainted: the dance repaints the part of a frame that changed.
    const QRect part = event->rect() & picture_.rect();
    if (part.isEmpty())
        return;
    QPainter painter(this);
    if (!keyed_ || picture_.format() != QImage::Format_RGB32) {
        painter.drawImage(part.topLeft(), picture_, part);
        return;
    }
    // A new copy has undefined pixels. Only this part is filled below, and only this part is
    // drawn.
    if (keyedCopy_.size() != picture_.size())
        keyedCopy_ = QImage(picture_.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = part.top(); y <= part.bottom(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(picture_.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(keyedCopy_.scanLine(y));
        // All 32 bits are compared, so the top byte counts: key 0xffff0000 matches an opaque red
        // pixel, 0x00ff0000 does not.
        for (int x = part.left(); x <= part.right(); ++x)
            to[x] = from[x] == key_ ? 0 : from[x];
    }
    // Source, not over: the transparent pixels replace what was there.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(part.topLeft(), keyedCopy_, part);
}

void TImage::mouseMoveEvent(QMouseEvent* event) {
    emit MouseMove(event->buttons(), event->modifiers(), event->position().toPoint());
}

void TImage::mousePressEvent(QMouseEvent* event) {
    // Pressing another button during a left press clears the flag, so that left release gives no
    // click.
    leftPressed_ = event->button() == Qt::LeftButton;
    pressedAt_ = event->globalPosition().toPoint();
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = leftPressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    leftPressed_ = false;
    if (click)
        emit Click();
}
