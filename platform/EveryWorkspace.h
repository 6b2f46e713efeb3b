#pragma once
// A window on every workspace, as a figure on the desktop itself would be.
//
// PutOnEveryWorkspace(window): makes the window's native window if it has
// none yet and asks for it on every workspace in both of EWMH's ways:
// _NET_WM_DESKTOP 0xFFFFFFFF (all desktops) and _NET_WM_STATE_STICKY. Window
// managers differ in which they honour: xfwm4 turns the first alone into its
// last workspace. Call it before the window is first shown: the window
// manager reads both when the window is mapped, and Qt keeps state atoms it
// finds there when it writes its own (stay on top) later.
//
// Under sway on XWayland ($SWAYSOCK set), where neither counts, the window is
// also made floating and sticky by a sway command, once it has been mapped;
// the program's dialogs (message boxes) open before it are then focused, which
// brings them back above it there.
// Off X11 it does nothing; window managers without workspaces ignore it.
// GUI thread only.

class QWidget;

void PutOnEveryWorkspace(QWidget& window);
