/*
 * Builds a sans-serif font sized in pixels, not in points.
 */
#include "SansFont.h"

QFont SansFont(int pixelSize) {
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}
