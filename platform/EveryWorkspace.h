#pragma once
// A window on every workspace, as a figure on the desktop itself would be.
//
// PutOnEveryWorkspace(window): makes the window's native window if it has
// none yet and writes _NET_WM_DESKTOP 0xFFFFFFFF (EWMH: all desktops) on it.
// Call it before the window is first shown: the window manager reads the
// property when the window is mapped. Qt has no call for it, and it is kept
// across stay-on-top changes, unlike _NET_WM_STATE_STICKY, which some window
// managers drop when they rewrite the state. Off X11 it does nothing; window
// managers without workspaces, or without sticky X windows, ignore it.
// GUI thread only.

class QWidget;

void PutOnEveryWorkspace(QWidget& window);
