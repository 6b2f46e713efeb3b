#pragma once
// How a screen reader (AT-SPI) is to read a widget whose kind Qt cannot tell:
// a picture control that is a push button, a label that is a link, a drawn
// figure that is an image. Name and description stay the widget's own
// (setAccessibleName, setAccessibleDescription); this gives the role, and for
// a button its press action, which runs `press` while the widget is shown.
//
// Call in the window's constructor, before a screen reader has seen the
// widget: an interface Qt made for it already is replaced.
// GUI thread only.

#include <QAccessible>
#include <functional>

class QWidget;

void SetAccessibleRole(QWidget* widget, QAccessible::Role role, std::function<void()> press = {});
