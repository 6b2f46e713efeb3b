#pragma once
// Bringing a window to the front because the user asked for it.
//
// BringWindowForward(window): restores the window if it is minimised, then asks
// for it to become the active window, and returns whether it is the active
// window at the end: on X11 as the window manager reports it (the root
// window's _NET_ACTIVE_WINDOW), elsewhere as Qt knows it. The window manager
// answers asynchronously, so this waits on the event loop (user input
// excluded): for a window shown just now until the window manager has taken it,
// then until it is active, each for at most a second.
//
// On X11 the request is the EWMH _NET_ACTIVE_WINDOW message to the root window.
// With an activation token from the desktop (see ActivationToken.h; the tray
// host's, when the request answers a click in the tray) the window first gets
// the token as its _NET_STARTUP_ID, and the message has source indication 1
// (an application) and the time the token carries; without one, source 2
// ("pager", an action of the user's) and the X server time of the user's last
// key or button event here. Either way the later of the two times goes, so that
// the window manager's focus-stealing prevention lets it through. Elsewhere
// Qt's raise() and activateWindow(), which the platform may refuse.
//
// EndStartupFeedback(window, token): tells the desktop that the launch the
// token was made for is done, when it needs no window brought forward (on X11
// startup notification's "remove" message, sent for one of the program's
// windows; elsewhere nothing).
//
// GUI thread only; the window must have been shown.

#include <QByteArray>

class QWidget;

bool BringWindowForward(QWidget& window);
void EndStartupFeedback(QWidget& window, const QByteArray& token);
