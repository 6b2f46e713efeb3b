#include "WindowActivation.h"

#include "ActivationToken.h"
#include "X11Connection.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

constexpr int WaitForWindowManagerMs = 1000;
constexpr uint32_t SourceIsApplication = 1;
constexpr uint32_t SourceIsUserAction = 2;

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

    static int queryXInputOpcode() { return X11ExtensionOpcode("XInputExtension"); }

    int opcode_ = -1;
};

UserInputClock& userInputClock() {
    static UserInputClock clock;
    return clock;
}

xcb_atom_t netActiveWindowAtom() {
    static const xcb_atom_t atom = X11Atom("_NET_ACTIVE_WINDOW");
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
ActivationRequest startActivation(xcb_window_t window) {
    const QByteArray token = TakeActivationToken();
    if (token.isEmpty())
        return {SourceIsUserAction, userInputClock().lastTime, {}};
    static const xcb_atom_t startupId = X11Atom("_NET_STARTUP_ID");
    if (startupId != XCB_ATOM_NONE)
        X11SetUtf8Property(window, startupId, token);
    return {SourceIsApplication, laterOf(ActivationTokenTime(token), userInputClock().lastTime),
            token};
}

// Tells the desktop that what the token was made for is done (startup
// notification's "remove" message, in pieces of 20 bytes), so that it does not
// show the program as still starting until the token times out.
void endStartupSequence(xcb_window_t root, xcb_window_t window, const QByteArray& token) {
    static const xcb_atom_t begin = X11Atom("_NET_STARTUP_INFO_BEGIN");
    static const xcb_atom_t more = X11Atom("_NET_STARTUP_INFO");
    QByteArray text = "remove: ID=\"";
    for (const char c : token) {
        if (c == '"' || c == '\\')
            text += '\\';
        text += c;
    }
    text += "\"";
    text += '\0';
    X11BroadcastText(root, window, begin, more, text);
    X11Flush();
}

void requestActivationX11(xcb_window_t root, QWidget& window, const ActivationRequest& request) {
    QWidget* ourActive = QApplication::activeWindow();
    const xcb_window_t active =
        ourActive ? xcb_window_t(ourActive->winId()) : xcb_window_t(XCB_WINDOW_NONE);
    X11SendToWindowManager(root, xcb_window_t(window.winId()), netActiveWindowAtom(),
                           {request.source, request.time, active, 0, 0});
    X11Flush();
}

// Whether the window manager reports the window as the active one. Qt's own
// view lags behind: it reports a window inactive only some time after it lost
// the focus. Without a window manager that reports it, Qt's view is all there is.
bool isActiveX11(xcb_window_t root, QWidget& window) {
    const std::optional<xcb_window_t> active = X11WindowProperty(root, netActiveWindowAtom());
    return active ? *active == xcb_window_t(window.winId()) : window.isActiveWindow();
}

// ICCCM window managers put WM_STATE on every window they manage, minimised or
// on another workspace too.
bool isManaged(xcb_window_t window) {
    static const xcb_atom_t wmState = X11Atom("WM_STATE");
    return X11HasProperty(window, wmState);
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

bool bringForwardX11(QWidget& window) {
    const xcb_window_t root = X11RootOf(xcb_window_t(window.winId()));
    if (root == XCB_WINDOW_NONE)
        return false;
    const auto isActive = [&] { return isActiveX11(root, window); };
    if (isActive())
        return true;
    const ActivationRequest request = startActivation(xcb_window_t(window.winId()));
    // A window just shown is not the window manager's yet, and a request for it would go
    // unheard: wait until the window manager has taken it (or, with none, it is mapped).
    waitUntil([&] {
        return isManaged(xcb_window_t(window.winId())) ||
               (window.windowHandle() && window.windowHandle()->isExposed());
    });
    requestActivationX11(root, window, request);
    const bool active = waitUntil(isActive);
    if (!request.token.isEmpty())
        endStartupSequence(root, xcb_window_t(window.winId()), request.token);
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
    if (X11Connection())
        return bringForwardX11(window);
    return bringForwardQt(window);
}

void EndStartupFeedback(QWidget& window, const QByteArray& token) {
    if (!X11Connection() || token.isEmpty())
        return;
    if (const xcb_window_t root = X11RootOf(xcb_window_t(window.winId())); root != XCB_WINDOW_NONE)
        endStartupSequence(root, xcb_window_t(window.winId()), token);
}
