#pragma once
// A command for sway, the Wayland compositor, over its IPC socket.
//
// - SwayIsRunning(): whether $SWAYSOCK names a socket to talk to.
// - SendSwayCommand(command, done): sends one RUN_COMMAND message (the
//   "i3-ipc" magic, the payload's length and the type 0, both 32-bit in the
//   machine's byte order, then the command) and returns at once; the
//   connection stays open until sway answers (sway drops a client that hangs
//   up first) or two seconds pass. done(succeeded) then runs on the GUI
//   thread, with whether sway reported every command of it done. Returns false,
//   and done never runs, when there is no socket or it cannot be reached.
//   Nothing of it runs when SWAYSOCK is unset.
// GUI thread only.

#include <QByteArray>

#include <functional>

bool SwayIsRunning();
bool SendSwayCommand(const QByteArray& command, std::function<void(bool)> done = {});
