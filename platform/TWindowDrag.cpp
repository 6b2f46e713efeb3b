#include "TWindowDrag.h"

#include "SwayCommand.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstring>

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, true, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return found;
}

bool windowManagerSupports(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t wanted) {
    const xcb_atom_t supported = atom(connection, "_NET_SUPPORTED");
    if (supported == XCB_ATOM_NONE || wanted == XCB_ATOM_NONE)
        return false;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, false, root, supported, XCB_ATOM_ATOM, 0, 4096),
        nullptr);
    bool found = false;
    if (reply && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count && !found; ++i)
            found = atoms[i] == wanted;
    }
    free(reply);
    return found;
}

// The window manager's move loop (_NET_WM_MOVERESIZE), anchored where the
// button went down. Qt's own request anchors at the latest pointer event,
// which is a step into the drag already, and the window would lag that step.
bool askWindowManagerToMove(QWindow* window, QPoint pressed) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !window->handle())
        return false;
    xcb_connection_t* connection = x11->connection();
    // Other platforms (offscreen among them) may answer without an X connection.
    if (!connection || xcb_connection_has_error(connection))
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t moveResize = atom(connection, "_NET_WM_MOVERESIZE");
    if (!windowManagerSupports(connection, root, moveResize))
        return false;

    const QPoint anchor = pressed * int(window->devicePixelRatio());
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window->winId());
    message.type = moveResize;
    message.data.data32[0] = uint32_t(anchor.x());
    message.data.data32[1] = uint32_t(anchor.y());
    message.data.data32[2] = 8; // _NET_WM_MOVERESIZE_MOVE
    message.data.data32[3] = 1; // the left button
    message.data.data32[4] = 1; // asked for by an ordinary application
    // The window manager can only take the pointer once the press's grab is let go.
    xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
    xcb_send_event(connection, false, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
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
