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

#include "TJPEGImage.h" // EInvalidGraphic

#include <QByteArrayView>
#include <QImage>

namespace TStoredBitmap {
// The largest width or height accepted: far above any picture of ours, low
// enough that no header can make us allocate without bound.
inline constexpr int MaxSide = 8192;

QImage Decode(QByteArrayView stored);
void DecodeInto(QByteArrayView stored, QImage& picture);
} // namespace TStoredBitmap
