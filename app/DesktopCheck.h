#pragma once
// Whether there is a desktop to show the dancer on, asked before the
// application object is made: without one, Qt's constructor aborts the process
// with a core dump. Only the X11 platform (xcb) is checked, the one the program
// asks for; any other platform Qt is told to use (offscreen in the tests) is
// left to Qt.
//
// Call after PrepareEnvironment(), which may choose the platform.

#include "CommandLine.h"

#include <QString>

// On a Wayland desktop the program runs through XWayland unless the user has
// chosen a Qt platform. Writes the environment: call before any thread starts.
void PrepareEnvironment();

// The Qt platform the application object will load: -platform, else
// QT_QPA_PLATFORM, else Qt's own choice on Linux.
QString ChosenPlatform(const StartRequest& request);

// Empty when the display can be reached, else one line saying why not.
QString WhyNoDesktop(const StartRequest& request);
