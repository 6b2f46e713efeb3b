#pragma once

#include <QImage>

// The dancer's 16 × 16 close button: a white cross on a dark crimson square with a near-black
// rim, so it stands out on light and dark desktops alike. Its reds stay far from the pure
// red the window treats as see-through.
QImage drawExitButton();
