// The dance frames' decoder on any bytes: a clear error or a picture, never a
// read outside the bytes or an allocation without bound.
#include "TStoredBitmap.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView stored(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        QImage reused(249, 225, QImage::Format_RGB32);
        TStoredBitmap::DecodeInto(stored, reused);
        TStoredBitmap::Decode(stored);
    } catch (const EInvalidGraphic&) {
    }
    return 0;
}
