/*
 * Turns one stored frame into an updated picture, a window shape and a repaint rectangle. Decode()
 * goes through the rows from top to bottom: it compares each with the indices kept from the call
 * before, splits it into runs of one index, writes the differing stretch and hands the runs to
 * AddShapeRow(). Both steps read the same runs_, so the runs must be complete, end marker
 * included, before either starts. The shape is rebuilt on every call while the picture is only
 * brought up to date, so the kept indices must stay in step with its pixels.
 */
#include "FrameDecoder.h"

#include "FrameShape.h" // KeyColour
#include "TStoredBitmap.h"

#include <algorithm>
#include <climits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Where the run that starts at `x` ends: the first x holding another index, or `width`.
int runEnd(const std::uint8_t* row, int x, int width) {
    const std::uint8_t value = row[x];
#ifdef __SSE2__
    // Sixteen indices at a time, never reading past the row's `width` bytes.
    const __m128i wanted = _mm_set1_epi8(char(value));
    for (; x + 16 <= width; x += 16) {
        const __m128i some = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const unsigned same = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(some, wanted)));
        // A set bit marks an equal byte, so the lowest clear bit is where the run ends: 0xFFF7
        // gives x + 3.
        if (same != 0xFFFF)
            return x + __builtin_ctz(~same);
    }
#endif
    while (x < width && row[x] == value)
        ++x;
    return x;
}

void fill(QRgb* target, int count, QRgb colour) {
#ifdef __SSE2__
    const __m128i four = _mm_set1_epi32(int(colour));
    for (; count >= 4; count -= 4, target += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target), four);
#endif
    for (; count > 0; --count)
        *target++ = colour;
}

// The first x at which two rows of `width` indices differ, or `width`.
int firstDifference(const std::uint8_t* a, const std::uint8_t* b, int width) {
    int x = 0;
#ifdef __SSE2__
    for (; x + 16 <= width; x += 16) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        const unsigned same = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(p, q)));
        if (same != 0xFFFF)
            return x + __builtin_ctz(~same);
    }
#endif
    while (x < width && a[x] == b[x])
        ++x;
    return x;
}

// The last x at which two rows differ, where they are known to differ somewhere.
int lastDifference(const std::uint8_t* a, const std::uint8_t* b, int width) {
    // One past the part still to compare; two equal rows would bring it to 0 and the result to -1.
    int x = width;
#ifdef __SSE2__
    for (; x >= 16; x -= 16) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x - 16));
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x - 16));
        // Inverting also sets the upper 16 bits, which must go before leading zeros are counted.
        // With x = 32 and differ = 0x0005, clz is 29 and the result is 32 - 16 + 31 - 29 = 18, bit
        // 2 of the block starting at 16.
        const unsigned differ = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(p, q))) & 0xFFFF;
        if (differ != 0)
            return x - 16 + 31 - __builtin_clz(differ);
    }
#endif
    while (x > 0 && a[x - 1] == b[x - 1])
        --x;
    return x - 1;
}

// Compares left and right edges only, since the two rows differ in y; an unequal number of runs
// also makes them different.
bool sameRects(const std::vector<QRect>& a, const std::vector<QRect>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const QRect& p, const QRect& q) {
        return p.left() == q.left() && p.right() == q.right();
    });
}

} // namespace

FrameDecoder::Step FrameDecoder::Decode(QByteArrayView stored, QImage& picture, const QRect& area) {
    const TStoredBitmap::Rows rows = TStoredBitmap::Open(stored);
    TStoredBitmap::FitPicture(rows, picture);
    const qsizetype size = qsizetype(rows.width) * rows.height;
    const bool whole = picture.cacheKey() != lastPicture_ || width_ != rows.width ||
                       qsizetype(lastIndices_.size()) != size || table_ != rows.table;
    // Old contents need no clearing: with whole set, each row below is written and copied from end
    // to end.
    if (whole) {
        lastIndices_.resize(std::size_t(size));
        width_ = rows.width;
        table_ = rows.table;
    }
    const QRect shown = area & picture.rect();

    rects_.clear();
    lastRow_.clear();
    bandStart_ = 0;
    int top = INT_MAX, bottom = -1, left = INT_MAX, right = -1;
    uchar* const pixels = picture.bits(); // one detach for the whole frame
    const qsizetype pictureRowBytes = picture.bytesPerLine();

    for (int y = 0; y < rows.height; ++y) {
        const std::uint8_t* source = rows.Row(y);
        std::uint8_t* before = lastIndices_.data() + qsizetype(y) * rows.width;
        // The part of the row to write: all of it, or where it differs from the frame before.
        int first = 0, last = rows.width - 1;
        if (!whole) {
            first = firstDifference(source, before, rows.width);
            if (first < rows.width)
                last = lastDifference(source, before, rows.width);
        }
        const bool write = first < rows.width;
        // A change outside the shown area is still written but does not widen the rectangle. With
        // first = 10, last = 20 and shown starting at 15, the row contributes 15 to 20.
        if (!whole && write && y >= shown.top() && y <= shown.bottom() && first <= shown.right() &&
            last >= shown.left()) {
            top = std::min(top, y);
            bottom = y;
            left = std::min(left, std::max(first, shown.left()));
            right = std::max(right, std::min(last, shown.right()));
        }

        // The runs cover the full row even when none of it is written, because the shape needs
        // them on every frame.
        runs_.clear();
        for (int x = 0; x < rows.width;) {
            runs_.push_back({std::uint16_t(x), source[x]});
            x = runEnd(source, x, rows.width);
        }
        runs_.push_back({std::uint16_t(rows.width), 0}); // where the last run ends
        if (write) {
            auto* target = reinterpret_cast<QRgb*>(pixels + y * pictureRowBytes);
            for (auto run = runs_.begin(); run + 1 != runs_.end(); ++run) {
                // Clips the run to the differing stretch: a run over 8 to 19 with first = 10 and
                // last = 14 fills 10 to 14, five pixels.
                const int start = std::max(int(run->start), first);
                const int end = std::min(int(run[1].start), last + 1);
                if (start < end)
                    fill(target + start, end - start, rows.table[run->index]);
            }
            std::copy(source + first, source + last + 1, before + first);
        }
        if (y >= shown.top() && y <= shown.bottom())
            AddShapeRow(y, shown);
    }
    // Read only after bits(), which gives the image a new key; an earlier key would never match,
    // and the next frame would be written whole.
    lastPicture_ = picture.cacheKey();

    Step step;
    // setRects() relies on the order of its input: bands from top to bottom, and within a band
    // disjoint rectangles from left to right with the same top and height.
    step.shape.setRects(rects_.data(), int(rects_.size()));
    if (whole)
        step.changed = shown;
    else if (bottom >= 0)
        step.changed = QRect(QPoint(left, top), QPoint(right, bottom));
    return step;
}

void FrameDecoder::AddShapeRow(int y, const QRect& area) {
    row_.clear();
    for (auto run = runs_.begin(); run + 1 != runs_.end(); ++run) {
        // Tested by colour, not by index, so several table entries holding the key colour all stay
        // out of the shape.
        if (table_[run->index] == KeyColour)
            continue;
        const int start = std::max(int(run->start), area.left());
        const int end = std::min(int(run[1].start), area.right() + 1);
        if (start >= end)
            continue;
        if (!row_.empty() && row_.back().right() + 1 == start)
            row_.back().setRight(end - 1); // two colours side by side, neither the key
        else
            row_.emplace_back(start, y, end - start, 1);
    }
    if (!row_.empty() && !lastRow_.empty() && rects_.back().bottom() == y - 1 &&
        sameRects(row_, lastRow_)) {
        for (auto it = rects_.begin() + bandStart_; it != rects_.end(); ++it)
            it->setBottom(y);
    } else {
        // An empty row lands here too: it adds no rectangle and leaves lastRow_ empty, so the next
        // row starts a band of its own.
        bandStart_ = qsizetype(rects_.size());
        rects_.insert(rects_.end(), row_.begin(), row_.end());
    }
    lastRow_.swap(row_);
}
