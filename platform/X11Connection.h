#pragma once
// The program's X connection, for the few window properties and shapes that Qt
// has no call for.
//
// Contract:
// - X11Connection() is Qt's own xcb connection when the program runs on X11,
//   otherwise nullptr (the offscreen platform has the same interface with no
//   connection behind it). Callers do nothing when it is nullptr.
// - X11Atom(name) interns the atom (one round trip) or returns XCB_ATOM_NONE.
// - X11Root() and X11ScreenNumber() are the default screen's root window and
//   number, as DISPLAY names them.
// GUI thread only.

#include <xcb/xcb.h>

xcb_connection_t* X11Connection();
xcb_atom_t X11Atom(const char* name);
int X11ScreenNumber();
xcb_window_t X11Root();
