/*
 * Turns a stored 8-bit bitmap into a 32-bit picture by looking up each index in its colour table.
 * readLayout checks the header and works out where the table and the rows lie, Open makes Rows
 * from that, and DecodeInto fits the target and fills it. The pixel loop has no bounds checks of
 * its own: it relies on the checks in readLayout, which must come first.
 */
#include "TStoredBitmap.h"

#include <array>
#include <cstdint>
#include <string>

namespace {

constexpr qsizetype HeaderSize = 40;
constexpr int TableSize = 256;

struct Layout {
    int width = 0;
    int height = 0;
    qsizetype rowBytes = 0;
    qsizetype tableOffset = HeaderSize;
    int tableEntries = 0;
    qsizetype pixelsOffset = 0;
};

[[noreturn]] void reject(const std::string& reason) {
    throw EInvalidGraphic("Ungültiges Bitmap: " + reason);
}

// Goes from the highest byte down, shifting each in from the right: the bytes 00 01 with size 2
// give 256. The caller must know that at + size lies within the data.
std::uint32_t littleEndian(QByteArrayView bytes, qsizetype at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

// Read as two's complement, so FF FF FF FF is -1 and fails the test for a positive side.
std::int32_t signedField(QByteArrayView bytes, qsizetype at) {
    return static_cast<std::int32_t>(littleEndian(bytes, at, 4));
}

Layout readLayout(QByteArrayView stored) {
    // Must come first: the fields read below all lie within these 40 bytes.
    if (stored.size() < HeaderSize)
        reject("nur " + std::to_string(stored.size()) + " Bytes, zu kurz für den Kopf");
    if (littleEndian(stored, 0, 4) != HeaderSize)
        reject("Kopfgröße " + std::to_string(littleEndian(stored, 0, 4)) + " statt 40");

    Layout layout;
    const std::int32_t width = signedField(stored, 4);
    const std::int32_t height = signedField(stored, 8);
    if (width <= 0 || width > TStoredBitmap::MaxSide)
        reject("Breite " + std::to_string(width) + " außerhalb von 1 … 8192");
    // Only bottom-up bitmaps are stored; a negative height would be top-down.
    if (height <= 0 || height > TStoredBitmap::MaxSide)
        reject("Höhe " + std::to_string(height) + " außerhalb von 1 … 8192");
    layout.width = width;
    layout.height = height;

    if (littleEndian(stored, 12, 2) != 1)
        reject("Ebenenzahl " + std::to_string(littleEndian(stored, 12, 2)) + " statt 1");
    if (littleEndian(stored, 14, 2) != 8)
        reject(std::to_string(littleEndian(stored, 14, 2)) + " Bit je Pixel statt 8");
    if (littleEndian(stored, 16, 4) != 0)
        reject("komprimiert (Verfahren " + std::to_string(littleEndian(stored, 16, 4)) + ")");

    const std::uint32_t coloursUsed = littleEndian(stored, 32, 4);
    if (coloursUsed > TableSize)
        reject(std::to_string(coloursUsed) + " Farben, höchstens 256");
    // A count of 0 stands for a full table: the pixels then start at 40 + 256 * 4 = 1064, with 16
    // colours at 104.
    layout.tableEntries = coloursUsed == 0 ? TableSize : int(coloursUsed);
    layout.pixelsOffset = HeaderSize + qsizetype(layout.tableEntries) * 4;
    // Rounds up to a multiple of four: a width of 5 gives 8 bytes, a width of 8 stays 8.
    layout.rowBytes = (qsizetype(layout.width) + 3) / 4 * 4;

    // Both sides stay far below qsizetype's range: at most 8192 × 8192 + 1064.
    const qsizetype needed = layout.pixelsOffset + layout.rowBytes * layout.height;
    if (stored.size() < needed)
        reject(std::to_string(stored.size()) + " Bytes, der Kopf verlangt " +
               std::to_string(needed));
    return layout;
}

std::array<QRgb, TableSize> readColourTable(QByteArrayView stored, const Layout& layout) {
    std::array<QRgb, TableSize> table;
    // A pixel byte can hold any value from 0 to 255, so a short table is filled up and the lookup
    // needs no check.
    table.fill(qRgb(0, 0, 0));
    for (int i = 0; i < layout.tableEntries; ++i) {
        const qsizetype at = layout.tableOffset + qsizetype(i) * 4;
        // Entries are blue, green, red, reserved; the reserved byte is not alpha.
        table[i] =
            qRgb(static_cast<std::uint8_t>(stored[at + 2]),
                 static_cast<std::uint8_t>(stored[at + 1]), static_cast<std::uint8_t>(stored[at]));
    }
    return table;
}

} // namespace

TStoredBitmap::Rows TStoredBitmap::Open(QByteArrayView stored) {
    const Layout layout = readLayout(stored);
    Rows rows;
    rows.width = layout.width;
    rows.height = layout.height;
    rows.table = readColourTable(stored, layout);
    // The first stored row is the picture's lowest; Rows::Row counts back from it, so Row(0) is
    // the last one stored.
    rows.bottomRow = reinterpret_cast<const std::uint8_t*>(stored.data()) + layout.pixelsOffset;
    rows.rowBytes = layout.rowBytes;
    return rows;
}

QImage TStoredBitmap::Decode(QByteArrayView stored) {
    QImage picture;
    DecodeInto(stored, picture);
    return picture;
}

void TStoredBitmap::DecodeInto(QByteArrayView stored, QImage& picture) {
    // Open throws on bad data before the picture is touched.
    const Rows rows = Open(stored);
    FitPicture(rows, picture);
    for (int y = 0; y < rows.height; ++y) {
        const std::uint8_t* source = rows.Row(y);
        auto* target = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < rows.width; ++x)
            target[x] = rows.table[source[x]];
    }
}

void TStoredBitmap::FitPicture(const Rows& rows, QImage& picture) {
    if (picture.width() == rows.width && picture.height() == rows.height &&
        picture.format() == QImage::Format_RGB32)
        return;
    // Built apart and moved in only once it has its memory, so a failed allocation, which QImage
    // shows as a null image, leaves the target unchanged.
    QImage fresh(rows.width, rows.height, QImage::Format_RGB32);
    if (fresh.isNull())
        reject("kein Speicher für " + std::to_string(rows.width) + " × " +
               std::to_string(rows.height) + " Pixel");
    picture = std::move(fresh);
}
