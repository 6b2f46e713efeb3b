#pragma once
// JPEG pictures (the exit button, the about picture), decoded with libjpeg's
// decompression interface. Damaged or foreign data raises EInvalidGraphic with
// the decoder's reason instead of ending the program.

#include <QByteArray>
#include <QImage>
#include <stdexcept>

class EInvalidGraphic : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace TJPEGImage {
// The largest width or height accepted: far above our pictures (256 × 256),
// low enough that no header can make libjpeg or us allocate without bound.
inline constexpr int MaxSide = 4096;

// An RGB32 image of the JPEG's own size.
QImage Decode(const QByteArray& jpeg);
} // namespace TJPEGImage
