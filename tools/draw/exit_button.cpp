#include "exit_button.h"

#include <QPainter>

#include <cstdlib>

QImage drawExitButton() {
    constexpr int size = 16;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(QColor(40, 8, 12));
    QPainter p(&image);
    p.fillRect(1, 1, size - 2, size - 2, QColor(168, 28, 40));
    // A lighter top half gives the button some relief.
    p.fillRect(2, 2, size - 4, 6, QColor(196, 52, 62));
    p.end();
    // Hard-edged diagonals three pixels across: the cross stays crisp at this size.
    for (int y = 4; y <= 11; ++y)
        for (int x = 4; x <= 11; ++x)
            if (std::abs(x - y) <= 1 || std::abs(x + y - (size - 1)) <= 1)
                image.setPixel(x, y, qRgb(255, 255, 255));
    return image;
}
