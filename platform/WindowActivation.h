#pragma once
// Bringing a window to the front because the user asked for it.
//
// BringWindowForward(window): restores the window if it is minimised, then asks
// for it to become the active window, and returns whether it is the active
// window at the end: on X11 as the window manager reports it (the root
// window's _NET_ACTIVE_WINDOW), elsewhere as Qt knows it. The window manager
// answers asynchronously, so this waits on the event loop (user input
// excluded) for at most a second.
//
// On X11 the request is the EWMH _NET_ACTIVE_WINDOW message to the root window
// with source indication 2 ("pager", an action of the user's) and the X server
// time of the user's last key or button event, so that the window manager's
// focus-stealing prevention lets it through. Elsewhere Qt's raise() and
// activateWindow(), which the platform may refuse.
//
// GUI thread only; the window must have been shown.

class QWidget;

bool BringWindowForward(QWidget& window);
