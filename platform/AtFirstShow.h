#pragma once
// Work on a widget that waits until the widget is first shown. Measuring a text loads the fonts
// (and fontconfig's whole configuration), which a window that may never be opened should not
// do at the program's start. The work runs before the widget is first painted.
//
// GUI thread only.

#include <functional>

class QWidget;

void AtFirstShow(QWidget* widget, std::function<void()> work);
