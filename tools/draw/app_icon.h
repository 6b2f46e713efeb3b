#pragma once

#include <QImage>

// The application icon at one size: the dancer as a bold white pictogram striking a disco
// point, on a raspberry disc with a dark rim. Strokes thicken as the icon shrinks, so the
// figure still reads at 16 pixels.
//   smooth: antialiased, with alpha (the 32-bit images);
//   hard:   a handful of exact colours and fully clear or fully solid pixels (the 256-colour
//           images, whose transparency is a one-bit mask).
enum class IconRendering { smooth, hard };
QImage drawAppIcon(int size, IconRendering rendering);

// The hard rendering as an 8-bit image with a 256-entry table; index 0 is the transparent one.
QImage toIndexedIcon(const QImage& hard);
