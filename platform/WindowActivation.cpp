#include "WindowActivation.h"

#include "ActivationToken.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int WaitForWindowManagerMs = 1000;
constexpr uint32_t SourceIsApplication = 1;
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

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, false, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

xcb_atom_t netActiveWindowAtom(xcb_connection_t* connection) {
    static const xcb_atom_t atom = internAtom(connection, "_NET_ACTIVE_WINDOW");
    return atom;
}

// X server times wrap around: the later of two is the one less than half the range ahead.
xcb_timestamp_t laterOf(xcb_timestamp_t a, xcb_timestamp_t b) {
    if (a == XCB_CURRENT_TIME || b == XCB_CURRENT_TIME)
        return a == XCB_CURRENT_TIME ? b : a;
    return int32_t(b - a) > 0 ? b : a;
}

// What the request tells the window manager: who asks and the time of the
// user's action it answers.
struct ActivationRequest {
    uint32_t source = SourceIsUserAction;
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    QByteArray token;
};

// With a token the request is the program's own, at the time of the click the
// token was made for (startup notification: the window manager knows the
// token's time and lets the window through on it, as for a window of a program
// just launched); without one it stands for the user's latest input here.
ActivationRequest startActivation(xcb_connection_t* connection, xcb_window_t window) {
    const QByteArray token = TakeActivationToken();
    if (token.isEmpty())
        return {SourceIsUserAction, userInputClock().lastTime, {}};
    static const xcb_atom_t startupId = internAtom(connection, "_NET_STARTUP_ID");
    static const xcb_atom_t utf8 = internAtom(connection, "UTF8_STRING");
    if (startupId != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, startupId, utf8, 8,
                            uint32_t(token.size()), token.constData());
    return {SourceIsApplication, laterOf(ActivationTokenTime(token), userInputClock().lastTime),
            token};
}

// Tells the desktop that what the token was made for is done (startup
// notification's "remove" message, in pieces of 20 bytes), so that it does not
// show the program as still starting until the token times out.
void endStartupSequence(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window,
                        const QByteArray& token) {
    static const xcb_atom_t begin = internAtom(connection, "_NET_STARTUP_INFO_BEGIN");
    static const xcb_atom_t more = internAtom(connection, "_NET_STARTUP_INFO");
    QByteArray text = "remove: ID=\"";
    for (const char c : token) {
        if (c == '"' || c == '\\')
            text += '\\';
        text += c;
    }
    text += "\"";
    text += '\0';
    for (qsizetype at = 0; at < text.size(); at += 20) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 8;
        message.window = window;
        message.type = at == 0 ? begin : more;
        memcpy(message.data.data8, text.constData() + at,
               size_t(qMin<qsizetype>(20, text.size() - at)));
        xcb_send_event(connection, false, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&message));
    }
    xcb_flush(connection);
}

xcb_window_t rootOf(xcb_connection_t* connection, xcb_window_t window) {
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    const xcb_window_t root = reply ? reply->root : xcb_window_t(XCB_WINDOW_NONE);
    free(reply);
    return root;
}

void requestActivationX11(xcb_connection_t* connection, xcb_window_t root, QWidget& window,
                          const ActivationRequest& request) {
    QWidget* ourActive = QApplication::activeWindow();
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window.winId());
    message.type = netActiveWindowAtom(connection);
    message.data.data32[0] = request.source;
    message.data.data32[1] = request.time;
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

// ICCCM window managers put WM_STATE on every window they manage, minimised or
// on another workspace too.
bool isManaged(xcb_connection_t* connection, xcb_window_t window) {
    static const xcb_atom_t wmState = internAtom(connection, "WM_STATE");
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, false, window, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 2),
        nullptr);
    const bool managed = reply && reply->type != XCB_ATOM_NONE;
    free(reply);
    return managed;
}

template <typename Condition> bool waitUntil(Condition condition) {
    const QDeadlineTimer deadline(WaitForWindowManagerMs);
    while (!condition() && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return condition();
}

bool bringForwardX11(xcb_connection_t* connection, QWidget& window) {
    const xcb_window_t root = rootOf(connection, xcb_window_t(window.winId()));
    if (root == XCB_WINDOW_NONE)
        return false;
    const auto isActive = [&] { return isActiveX11(connection, root, window); };
    if (isActive())
        return true;
    const ActivationRequest request = startActivation(connection, xcb_window_t(window.winId()));
    // A window just shown is not the window manager's yet, and a request for it would go
    // unheard: wait until the window manager has taken it (or, with none, it is mapped).
    waitUntil([&] {
        return isManaged(connection, xcb_window_t(window.winId())) ||
               (window.windowHandle() && window.windowHandle()->isExposed());
    });
    requestActivationX11(connection, root, window, request);
    const bool active = waitUntil(isActive);
    if (!request.token.isEmpty())
        endStartupSequence(connection, root, xcb_window_t(window.winId()), request.token);
    return active;
}

bool bringForwardQt(QWidget& window) {
    const auto isActive = [&] { return window.isActiveWindow(); };
    if (isActive())
        return true;
    window.raise();
    window.activateWindow();
    return waitUntil(isActive);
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

void EndStartupFeedback(QWidget& window, const QByteArray& token) {
    xcb_connection_t* connection = xcbConnection();
    if (!connection || token.isEmpty())
        return;
    if (const xcb_window_t root = rootOf(connection, xcb_window_t(window.winId()));
        root != XCB_WINDOW_NONE)
        endStartupSequence(connection, root, xcb_window_t(window.winId()), token);
}
