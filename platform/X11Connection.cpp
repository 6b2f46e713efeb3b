#include "X11Connection.h"

#include <QGuiApplication>

#include <cstdlib>
#include <cstring>

xcb_connection_t* X11Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t X11Atom(const char* name) {
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return XCB_ATOM_NONE;
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, false, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

int X11ScreenNumber() {
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    if (!xcb_parse_display(nullptr, &host, &display, &screen))
        screen = 0;
    free(host);
    return screen;
}

xcb_window_t X11Root() {
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return XCB_WINDOW_NONE;
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int n = X11ScreenNumber(); n > 0 && roots.rem > 1; --n)
        xcb_screen_next(&roots);
    return roots.rem ? roots.data->root : xcb_window_t(XCB_WINDOW_NONE);
}
