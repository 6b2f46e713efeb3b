#pragma once
// A command for sway, the Wayland compositor, over its IPC socket.
//
// - SwayIsRunning(): whether $SWAYSOCK names a socket to talk to.
// - SendSwayCommand(command): sends one RUN_COMMAND message (the "i3-ipc"
//   magic, the payload's length and the type 0, both 32-bit in the machine's
//   byte order, then the command) and returns at once; the connection stays
//   open until sway answers (sway drops a client that hangs up first) or two
//   seconds pass. Returns false when there is no socket or it cannot be
//   reached; what sway answers is not looked at. Nothing of it runs when
//   SWAYSOCK is unset.
// GUI thread only.

#include <QByteArray>

bool SwayIsRunning();
bool SendSwayCommand(const QByteArray& command);
