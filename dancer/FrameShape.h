#pragma once
// The dancer window's colour key: the region of a picture's pixels that are
// not pure red, which becomes the window's shape, so red pixels are neither
// drawn nor hit.

#include <QImage>
#include <QRect>
#include <QRegion>

#include <vector>

inline constexpr QRgb KeyColour = 0xFFFF0000; // pure red, as RGB32 stores it

class FrameShape {
public:
    // The non-red pixels of `picture` (RGB32) inside `area`, in the picture's
    // coordinates. Rows with the same runs share one band of rectangles, so
    // the window system gets a few hundred rectangles, not one per row.
    QRegion Of(const QImage& picture, const QRect& area);

private:
    std::vector<QRect> rects_;   // kept between frames: no allocation per tick
    std::vector<QRect> lastRow_; // runs of the row above, for merging bands
    std::vector<QRect> row_;
};
