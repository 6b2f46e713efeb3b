#pragma once
// One step of the dance read from its stored frame in a single pass: the
// picture shown, the colour key's shape, and where the picture changed.
//
// Contract:
// - Decode() reads every row of the stored bitmap afresh (TStoredBitmap::Open,
//   which refuses what DecodeInto refuses, before anything is touched) as runs
//   of one colour index, and leaves `picture` equal to
//   TStoredBitmap::Decode(stored).
// - The picture is written run by run where its indices differ from those
//   this decoder wrote into it last: rows and their ends that are the same
//   already show them. Any other picture than the one written last, or one
//   changed since (its cache key), or a new colour table, is written whole.
// - shape: the non-key pixels of `area`, rows with the same runs merged into
//   bands, rectangle for rectangle what FrameShape::Of makes of the picture.
// - changed: the smallest rectangle holding every pixel of `area` that differs
//   from what the picture held before; all of `area` when the picture was
//   written whole, empty when nothing in `area` changed.

#include <QByteArrayView>
#include <QImage>
#include <QRect>
#include <QRegion>

#include <array>
#include <cstdint>
#include <vector>

class FrameDecoder {
public:
    struct Step {
        QRegion shape;
        QRect changed;
    };
    Step Decode(QByteArrayView stored, QImage& picture, const QRect& area);

private:
    struct Run {
        std::uint16_t start;
        std::uint8_t index;
    };
    // Adds row y, whose runs are in runs_, to the shape.
    void AddShapeRow(int y, const QRect& area);

    // Kept between frames: no allocation per tick.
    std::vector<std::uint8_t> lastIndices_; // the colour indices written last, row by row
    std::array<QRgb, 256> table_{};         // and their colours
    int width_ = 0;
    qint64 lastPicture_ = 0;     // cache key of the picture written last, 0 for none
    std::vector<Run> runs_;      // the row being read, and one run past its end
    std::vector<QRect> rects_;   // the shape, band by band
    std::vector<QRect> row_;     // the shape's runs of the row being read
    std::vector<QRect> lastRow_; // and of the row above, for merging bands
    qsizetype bandStart_ = 0;    // index in rects_ of the band the row above belongs to
};
