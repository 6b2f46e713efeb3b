/*
 * Scans a picture row by row for stretches of pixels other than the key colour and gathers them
 * into rectangles, extending those of the row above when the stretches match. The member vectors
 * are working space, so no result depends on an earlier call.
 */
#include "FrameShape.h"

#include <algorithm>

namespace {

bool sameRuns(const std::vector<QRect>& a, const std::vector<QRect>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const QRect& p, const QRect& q) {
        return p.left() == q.left() && p.right() == q.right();
    });
}

} // namespace

QRegion FrameShape::Of(const QImage& picture, const QRect& wanted) {
    // Keeps the pixel reads inside the picture; without an overlap the rectangle is null, the loop
    // does not run and the region is empty.
    const QRect area = wanted & picture.rect();
    rects_.clear();
    lastRow_.clear();
    qsizetype bandStart = 0; // index in rects_ of the band the last row belongs to

    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        row_.clear();
        for (int x = area.left(); x <= area.right();) {
            if (line[x] == KeyColour) {
                ++x;
                continue;
            }
            const int start = x;
            while (x <= area.right() && line[x] != KeyColour)
                ++x;
            row_.emplace_back(start, y, x - start, 1);
        }
        if (!row_.empty() && !lastRow_.empty() && rects_.back().bottom() == y - 1 &&
            sameRuns(row_, lastRow_)) {
            // Rows 5 and 6 with the same stretch 10 to 19 become one rectangle two rows high.
            for (auto it = rects_.begin() + bandStart; it != rects_.end(); ++it)
                it->setBottom(y);
        } else {
            bandStart = qsizetype(rects_.size());
            rects_.insert(rects_.end(), row_.begin(), row_.end());
        }
        lastRow_.swap(row_);
    }

    QRegion shape;
    shape.setRects(rects_.data(), int(rects_.size()));
    return shape;
}
