#include "TWindowDrag.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

bool TWindowDrag::Start(QWidget* window, QPoint pointer) {
    if (window_)
        return false;
    if (QWindow* handle = window->windowHandle(); handle && handle->startSystemMove())
        return true;
    // The press's implicit pointer grab sends every move and the release to
    // this program, so watching the application's events is enough.
    window_ = window;
    grabOffset_ = pointer - window->frameGeometry().topLeft();
    qApp->installEventFilter(this);
    return false;
}

bool TWindowDrag::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!window_ || !(mouse->buttons() & Qt::LeftButton)) {
            stop();
            break;
        }
        window_->move(mouse->globalPosition().toPoint() - grabOffset_);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            stop();
        break;
    default:
        break;
    }
    return false;
}

void TWindowDrag::stop() {
    qApp->removeEventFilter(this);
    window_ = nullptr;
}
