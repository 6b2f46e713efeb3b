#include "EveryWorkspace.h"

#include "X11Connection.h"

#include <QWidget>

void PutOnEveryWorkspace(QWidget& window) {
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return;
    const xcb_atom_t desktop = X11Atom("_NET_WM_DESKTOP");
    if (desktop == XCB_ATOM_NONE)
        return;
    const uint32_t everyDesktop = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), desktop,
                        XCB_ATOM_CARDINAL, 32, 1, &everyDesktop);
    xcb_flush(connection);
}
