#include "WindowActivation.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int WaitForWindowManagerMs = 1000;
constexpr uint32_t SourceIsUserAction = 2;

// The X connection when the program runs on X11 (the offscreen platform offers
// the same interface, with no connection behind it).
xcb_connection_t* xcbConnection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The start of every XInput 2 device event; Qt takes the pointer through
// XInput 2, so button presses arrive in this form rather than as core events.
struct XInput2DeviceEvent {
    uint8_t response_type;
    uint8_t extension;
    uint16_t sequence;
    uint32_t length;
    uint16_t event_type;
    uint16_t deviceid;
    xcb_timestamp_t time;
};
constexpr uint16_t XInput2KeyPress = 2;
constexpr uint16_t XInput2ButtonRelease = 5;

// Watches the X events the program receives for the time of the user's latest
// key or button event.
class UserInputClock : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const uint8_t type = event->response_type & 0x7f;
        if (type >= XCB_KEY_PRESS && type <= XCB_BUTTON_RELEASE) {
            // Key and button events share their layout up to the time.
            lastTime = reinterpret_cast<const xcb_button_press_event_t*>(event)->time;
        } else if (type == XCB_GE_GENERIC) {
            const auto* device = static_cast<const XInput2DeviceEvent*>(message);
            if (device->extension == xinputOpcode() && device->event_type >= XInput2KeyPress &&
                device->event_type <= XInput2ButtonRelease)
                lastTime = device->time;
        }
        return false;
    }

    xcb_timestamp_t lastTime = XCB_CURRENT_TIME;

private:
    uint8_t xinputOpcode() {
        if (opcode_ < 0)
            opcode_ = queryXInputOpcode();
        return uint8_t(opcode_);
    }

    static int queryXInputOpcode() {
        xcb_connection_t* connection = xcbConnection();
        const char name[] = "XInputExtension";
        xcb_query_extension_reply_t* reply = xcb_query_extension_reply(
            connection, xcb_query_extension(connection, strlen(name), name), nullptr);
        const int opcode = reply && reply->present ? reply->major_opcode : 0;
        free(reply);
        return opcode;
    }

    int opcode_ = -1;
};

UserInputClock& userInputClock() {
    static UserInputClock clock;
    return clock;
}

xcb_atom_t netActiveWindowAtom(xcb_connection_t* connection) {
    static xcb_atom_t atom = XCB_ATOM_NONE;
    if (atom == XCB_ATOM_NONE) {
        const char name[] = "_NET_ACTIVE_WINDOW";
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, false, strlen(name), name), nullptr);
        if (reply)
            atom = reply->atom;
        free(reply);
    }
    return atom;
}

xcb_window_t rootOf(xcb_connection_t* connection, xcb_window_t window) {
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    const xcb_window_t root = reply ? reply->root : xcb_window_t(XCB_WINDOW_NONE);
    free(reply);
    return root;
}

void requestActivationX11(xcb_connection_t* connection, xcb_window_t root, QWidget& window) {
    QWidget* ourActive = QApplication::activeWindow();
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window.winId());
    message.type = netActiveWindowAtom(connection);
    message.data.data32[0] = SourceIsUserAction;
    message.data.data32[1] = userInputClock().lastTime;
    message.data.data32[2] =
        ourActive ? xcb_window_t(ourActive->winId()) : xcb_window_t(XCB_WINDOW_NONE);
    xcb_send_event(connection, false, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

// Whether the window manager reports the window as the active one. Qt's own
// view lags behind: it reports a window inactive only some time after it lost
// the focus. Without a window manager that reports it, Qt's view is all there is.
bool isActiveX11(xcb_connection_t* connection, xcb_window_t root, QWidget& window) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, false, root, netActiveWindowAtom(connection), XCB_ATOM_WINDOW,
                         0, 1),
        nullptr);
    const bool reported = reply && reply->type == XCB_ATOM_WINDOW &&
                          xcb_get_property_value_length(reply) == sizeof(xcb_window_t);
    xcb_window_t active = XCB_WINDOW_NONE;
    if (reported)
        memcpy(&active, xcb_get_property_value(reply), sizeof active);
    free(reply);
    return reported ? active == xcb_window_t(window.winId()) : window.isActiveWindow();
}

template <typename IsActive> bool waitUntilActive(IsActive isActive) {
    const QDeadlineTimer deadline(WaitForWindowManagerMs);
    while (!isActive() && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return isActive();
}

bool bringForwardX11(xcb_connection_t* connection, QWidget& window) {
    const xcb_window_t root = rootOf(connection, xcb_window_t(window.winId()));
    if (root == XCB_WINDOW_NONE)
        return false;
    const auto isActive = [&] { return isActiveX11(connection, root, window); };
    if (isActive())
        return true;
    requestActivationX11(connection, root, window);
    return waitUntilActive(isActive);
}

bool bringForwardQt(QWidget& window) {
    const auto isActive = [&] { return window.isActiveWindow(); };
    if (isActive())
        return true;
    window.raise();
    window.activateWindow();
    return waitUntilActive(isActive);
}

} // namespace

// Installed as the application object comes up, so that the click that asks
// for a window is already counted when its handler runs.
static void startUserInputClock() {
    QCoreApplication::instance()->installNativeEventFilter(&userInputClock());
}
Q_COREAPP_STARTUP_FUNCTION(startUserInputClock)

bool BringWindowForward(QWidget& window) {
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    if (xcb_connection_t* connection = xcbConnection())
        return bringForwardX11(connection, window);
    return bringForwardQt(window);
}
