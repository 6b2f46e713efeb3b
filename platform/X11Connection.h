#pragma once
// The program's X connection, and the few requests on it that Qt has no call
// for: atoms, window properties, client messages to the root window, and what
// the server says of a window. Every request the program makes of X goes
// through here, but for the shapes (ColourKeyShape.h) and the compositor's
// selection events (CompositorWatch.h), which are theirs alone.
//
// Contract:
// - X11Connection() is Qt's own xcb connection when the program runs on X11,
//   otherwise nullptr (the offscreen platform has the same interface with no
//   connection behind it). Every other call does nothing, or answers "none",
//   when it is nullptr.
// - X11Atom(name) interns the atom (one round trip) or returns XCB_ATOM_NONE.
// - X11Root() and X11ScreenNumber() are the default screen's root window and
//   number, as DISPLAY names them; X11RootOf(window) is the root of the
//   window's own screen (one round trip).
// - Property reads wait for the server's answer; writes and client messages
//   are queued, and go out at X11Flush() or with whatever Qt writes next.
// - X11DisplayReachable(display) opens a connection of its own, for before Qt
//   has one; any thread.
// GUI thread only, but for X11DisplayReachable().

#include <QByteArray>
#include <QString>

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

xcb_connection_t* X11Connection();
xcb_atom_t X11Atom(const char* name);
int X11ScreenNumber();
xcb_window_t X11Root();
xcb_window_t X11RootOf(xcb_window_t window);
// The window's depth in bits, 0 when it cannot be had.
uint8_t X11DepthOf(xcb_window_t window);
// Somebody owns the selection.
bool X11SelectionOwned(xcb_atom_t selection);
// The major opcode of the extension, 0 where the server lacks it.
uint8_t X11ExtensionOpcode(const char* name);

// The window's property holds one window (as _NET_ACTIVE_WINDOW does): that
// window, or nothing when it holds none (or something else).
std::optional<xcb_window_t> X11WindowProperty(xcb_window_t window, xcb_atom_t property);
// The atoms the window's property lists (as _NET_SUPPORTED does), at most `most`.
std::vector<xcb_atom_t> X11AtomsProperty(xcb_window_t window, xcb_atom_t property, uint32_t most);
// The window has the property, of any type.
bool X11HasProperty(xcb_window_t window, xcb_atom_t property);

void X11SetCardinalProperty(xcb_window_t window, xcb_atom_t property, uint32_t value);
void X11SetUtf8Property(xcb_window_t window, xcb_atom_t property, const QByteArray& text);
// Adds `value` to the atoms the property lists.
void X11AppendAtomProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t value);

// A client message about `window` sent to `root`, as EWMH asks of a request
// to the window manager (substructure redirect and notify).
void X11SendToWindowManager(xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                            const std::array<uint32_t, 5>& data);
// A text sent to every client that watches the root window's properties, in
// client messages of 20 bytes each: the first of type `first`, the rest of type
// `more` (as startup notification sends its messages).
void X11BroadcastText(xcb_window_t root, xcb_window_t window, xcb_atom_t first, xcb_atom_t more,
                      const QByteArray& text);

// Lets go of the pointer grab that the press of a button made.
void X11UngrabPointer();
// Writes out what is queued.
void X11Flush();

bool X11DisplayReachable(const QString& display);
