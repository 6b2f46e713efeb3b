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

// Chooses the Qt platform where the dancer can take its shape, unless the
// command line names one (-platform is obeyed as given): on a Wayland desktop
// whose compositor offers layer shell, Wayland itself (where the build has it);
// elsewhere on Wayland XWayland, also when QT_QPA_PLATFORM names wayland and an
// X display can be reached (said in one line on stderr). Any other platform the
// variable names is left alone. Writes the environment: call before any thread
// starts.
void PrepareEnvironment(const StartRequest& request);

// The Qt platform the application object will load: -platform, else
// QT_QPA_PLATFORM, else Qt's own choice on Linux.
QString ChosenPlatform(const StartRequest& request);

// Empty when the display can be reached, else one line saying why not.
QString WhyNoDesktop(const StartRequest& request);
