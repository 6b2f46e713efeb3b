#include "TWindowDrag.h"

#include "SwayCommand.h"
#include "X11Connection.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

bool windowManagerSupports(xcb_window_t root, xcb_atom_t wanted) {
    const xcb_atom_t supported = X11Atom("_NET_SUPPORTED");
    if (supported == XCB_ATOM_NONE || wanted == XCB_ATOM_NONE)
        return false;
    const std::vector<xcb_atom_t> atoms = X11AtomsProperty(root, supported, 4096);
    return std::find(atoms.begin(), atoms.end(), wanted) != atoms.end();
}

// The window manager's move loop (_NET_WM_MOVERESIZE), anchored where the
// button went down. Qt's own request anchors at the latest pointer event,
// which is a step into the drag already, and the window would lag that step.
bool askWindowManagerToMove(QWindow* window, QPoint pressed) {
    xcb_connection_t* connection = X11Connection();
    if (!connection || !window->handle() || xcb_connection_has_error(connection))
        return false;
    const xcb_window_t root = X11Root();
    const xcb_atom_t moveResize = X11Atom("_NET_WM_MOVERESIZE");
    if (!windowManagerSupports(root, moveResize))
        return false;

    const QPoint anchor = pressed * int(window->devicePixelRatio());
    constexpr uint32_t Move = 8; // _NET_WM_MOVERESIZE_MOVE
    constexpr uint32_t LeftButton = 1;
    constexpr uint32_t ByApplication = 1; // asked for by an ordinary application
    // The window manager can only take the pointer once the press's grab is let go.
    X11UngrabPointer();
    X11SendToWindowManager(
        root, xcb_window_t(window->winId()), moveResize,
        {uint32_t(anchor.x()), uint32_t(anchor.y()), Move, LeftButton, ByApplication});
    X11Flush();
    return true;
}

// Puts the window's top left at a place on the screen. sway places X windows
// itself and answers a program's own move of a floating one by centring it
// again, so there the window is moved by a sway command.
void moveTo(QWidget* window, QPoint topLeft) {
    if (!SwayIsRunning()) {
        window->move(topLeft);
        return;
    }
    const QPoint pixels = topLeft * int(window->devicePixelRatio());
    SendSwayCommand(QByteArrayLiteral("[id=") + QByteArray::number(window->winId()) +
                    QByteArrayLiteral("] move absolute position ") +
                    QByteArray::number(pixels.x()) + ' ' + QByteArray::number(pixels.y()));
}

} // namespace

void TWindowDrag::Start(QWidget* window, QPoint pressed, QPoint pointer) {
    if (window_)
        return;
    // sway's own move loop anchors where the pointer is when it begins, a step
    // into the drag already, and the window would lag that step behind.
    QWindow* handle = window->windowHandle();
    if (handle && !SwayIsRunning() && askWindowManagerToMove(handle, pressed))
        return;
    // No window manager to do it: follow the pointer ourselves. The press's
    // implicit pointer grab sends every move and the release to this program,
    // so watching the application's events is enough. The first step of the
    // drag is caught up at once, so the spot pressed stays under the pointer.
    startPos_ = window->pos();
    pressedInWindow_ = pressed - startPos_;
    moveTo(window, window->pos() + (pointer - pressed));
    window_ = window;
    grabOffset_ = pointer - window->frameGeometry().topLeft();
    qApp->installEventFilter(this);
}

bool TWindowDrag::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!window_ || !(mouse->buttons() & Qt::LeftButton)) {
            stop();
            break;
        }
        if (SwayIsRunning()) {
            // While a button is held sway reports the pointer as if the window were still
            // where the press found it: the place in the window is the way moved since.
            moveTo(window_, startPos_ + (mouse->scenePosition().toPoint() - pressedInWindow_));
        } else {
            moveTo(window_, mouse->globalPosition().toPoint() - grabOffset_);
        }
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
