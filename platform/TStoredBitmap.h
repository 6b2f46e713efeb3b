#pragma once
// The dance bitmaps as the program stores them: a device-independent bitmap
// without its file header (a 40-byte header, the colour table, then the rows
// bottom-up, each padded to four bytes), 8 bits per pixel, uncompressed.
//
// Contract:
// - Anything else, or data too short for what its header announces, raises
//   EInvalidGraphic with a reason; nothing outside the given bytes is read,
//   and the target image is left as it was.
// - The picture comes out as RGB32, top row first, each pixel the colour of its
//   index in the table; an index past the table's end is black.
// - DecodeInto reuses the target's pixel buffer when it already has the
//   picture's size and format, so the dance loop allocates nothing per frame.
// - Open checks the data as DecodeInto does and hands out its rows of colour
//   indices, top row first, for a reader that decodes them its own way; the
//   rows point into the given bytes, which must outlive them.

#include "TJPEGImage.h" // EInvalidGraphic

#include <QByteArrayView>
#include <QImage>

#include <array>
#include <cstdint>

namespace TStoredBitmap {
// The largest width or height accepted: far above any picture of ours, low
// enough that no header can make us allocate without bound.
inline constexpr int MaxSide = 8192;

QImage Decode(QByteArrayView stored);
void DecodeInto(QByteArrayView stored, QImage& picture);

// A checked bitmap's rows of colour indices, each `width` bytes long.
struct Rows {
    int width = 0;
    int height = 0;
    std::array<QRgb, 256> table{}; // every index's colour: black past the stored table
    const std::uint8_t* bottomRow = nullptr;
    qsizetype rowBytes = 0;
    const std::uint8_t* Row(int y) const { return bottomRow + (height - 1 - y) * rowBytes; }
};
Rows Open(QByteArrayView stored);
// Makes `picture` an RGB32 image of the rows' size, keeping it if it is one already.
void FitPicture(const Rows& rows, QImage& picture);
} // namespace TStoredBitmap
