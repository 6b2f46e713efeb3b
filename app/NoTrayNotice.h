#pragma once
// On a desktop with no notification area (GNOME without an extension for it,
// weston) the tray menu cannot be reached. Where no tray host answers at start
// and none comes within a few seconds, the program says once on standard error
// how to reach the settings: the menu entry's actions. No box: nothing is wrong
// with the program, and the dancer goes on.
//
// GUI thread only.

class QObject;

// Starts watching for a tray host; the watch ends with owner, or once one answers.
void SayIfNoTrayComes(QObject* owner);
