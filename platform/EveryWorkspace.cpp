#include "EveryWorkspace.h"

#include "SwayCommand.h"
#include "X11Connection.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// Sends sway its command once the window has been mapped, and again while
// sway has no view for it yet: sway makes the view only after the X window is
// mapped, when XWayland has given it a surface, which may come after the
// window's first exposure.
// sway puts a window it makes floating above the others, and the window may
// have come up after a message box the start opened: focusing the boxes raises
// them again.
QByteArray focusOurDialogsCommand() {
    return QByteArrayLiteral("[pid=") + QByteArray::number(QCoreApplication::applicationPid()) +
           QByteArrayLiteral(" window_type=\"dialog\"] focus");
}

void focusOurDialogs() {
    SendSwayCommand(focusOurDialogsCommand());
}

// A box or dialog of ours is shown now.
bool dialogShown() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget* window) {
        return qobject_cast<const QDialog*>(window) && window->isVisible();
    });
}

class StickyOnSway : public QObject {
public:
    StickyOnSway(QWindow* window, xcb_window_t id) : QObject(window), id_(id) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && !started_) {
            started_ = true;
            watched->removeEventFilter(this);
            send();
        }
        return false;
    }

private:
    void send() {
        QByteArray command = QByteArrayLiteral("[id=") + QByteArray::number(id_) +
                             QByteArrayLiteral("] floating enable, sticky enable");
        // In the same message, so that sway never shows the window above a
        // box that is already open: it draws a message's commands at once. It
        // fails, and is sent again, while sway has no view for the box yet.
        if (dialogShown())
            command += "; " + focusOurDialogsCommand();
        // The answer may come after the window has gone.
        const QPointer<StickyOnSway> self(this);
        const bool sent = SendSwayCommand(command, [self](bool succeeded) {
            if (succeeded)
                focusOurDialogs();
            else if (self && ++self->tries_ < MaxTries)
                QTimer::singleShot(RetryMs, self, &StickyOnSway::send);
        });
        if (!sent)
            deleteLater();
    }

    static constexpr int MaxTries = 20;
    static constexpr int RetryMs = 100;
    const xcb_window_t id_;
    bool started_ = false;
    int tries_ = 0;
};

} // namespace

void PutOnEveryWorkspace(QWidget& window) {
    if (!X11Connection())
        return;
    const auto id = xcb_window_t(window.winId());
    const xcb_atom_t desktop = X11Atom("_NET_WM_DESKTOP");
    const xcb_atom_t state = X11Atom("_NET_WM_STATE");
    const xcb_atom_t sticky = X11Atom("_NET_WM_STATE_STICKY");
    const uint32_t everyDesktop = 0xFFFFFFFF;
    if (desktop != XCB_ATOM_NONE)
        X11SetCardinalProperty(id, desktop, everyDesktop);
    // Appended: the window is not mapped yet, so nothing else of its state is lost.
    if (state != XCB_ATOM_NONE && sticky != XCB_ATOM_NONE)
        X11AppendAtomProperty(id, state, sticky);
    X11Flush();
    if (SwayIsRunning())
        new StickyOnSway(window.windowHandle(), id);
}
