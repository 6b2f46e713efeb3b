/*
 * Packs images into the bytes of one ICO. Each image is encoded on its own first, because the
 * directory in front of the image data has to state every entry's size and offset. Images of 256
 * pixels become PNG entries; smaller ones become a bitmap header, colour rows and a transparency
 * mask.
 */
#include "ico_writer.h"

#include <QBuffer>

#include <stdexcept>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, as is put32: 256 goes out as 0, 1.
void put16(Bytes& out, std::uint16_t v) {
    out.push_back(v & 0xff);
    out.push_back(v >> 8);
}

void put32(Bytes& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back((v >> shift) & 0xff);
}

bool isIndexed(const QImage& image) {
    return image.format() == QImage::Format_Indexed8;
}

// pixel() looks an index up in the colour table, so this works for indexed and 32-bit images
// alike.
bool transparentAt(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y)) == 0;
}

// Rows bottom-up, one bit a pixel, set where the pixel is clear, rows padded to 32 bits.
void putAndMask(Bytes& out, const QImage& image) {
    // 48 pixels need 48 bits, rounded up to 64, so 8 bytes; 16 pixels take 4.
    const int rowBytes = (image.width() + 31) / 32 * 4;
    for (int y = image.height() - 1; y >= 0; --y) {
        Bytes row(rowBytes, 0);
        // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
        for (int x = 0; x < image.width(); ++x)
            if (transparentAt(image, x, y))
                row[x / 8] |= 0x80 >> (x % 8);
        out.insert(out.end(), row.begin(), row.end());
    }
}

Bytes bmpEntry(const QImage& image) {
    const int bits = isIndexed(image) ? 8 : 32;
    // Colour rows are padded to 4 bytes: 22 pixels take 24 bytes at 8 bits. At 32 bits a row is a
    // multiple of 4 already, so that branch writes no padding.
    const int colourRow = (image.width() * bits / 8 + 3) / 4 * 4;
    const int maskRow = (image.width() + 31) / 32 * 4;
    Bytes out;
    put32(out, 40);
    put32(out, image.width());
    put32(out, image.height() * 2); // colour rows and mask rows together
    put16(out, 1);
    put16(out, bits);
    put32(out, 0);
    // Counts colour and mask rows: a 16-pixel image at 32 bits has (64 + 4) × 16 = 1088 bytes.
    put32(out, (colourRow + maskRow) * image.height());
    put32(out, 0);
    put32(out, 0);
    // Zero colours used means the full table for the bit depth, so the 8-bit branch must write all
    // 256 entries, filling up with black when the image has fewer.
    put32(out, 0);
    put32(out, 0);
    if (bits == 8) {
        const QList<QRgb> table = image.colorTable();
        for (int i = 0; i < 256; ++i) {
            const QRgb c = i < table.size() ? table[i] : 0;
            out.insert(out.end(),
                       {static_cast<std::uint8_t>(qBlue(c)), static_cast<std::uint8_t>(qGreen(c)),
                        static_cast<std::uint8_t>(qRed(c)), 0});
        }
        for (int y = image.height() - 1; y >= 0; --y) {
            const uchar* line = image.constScanLine(y);
            out.insert(out.end(), line, line + image.width());
            out.insert(out.end(), colourRow - image.width(), 0);
        }
    } else {
        for (int y = image.height() - 1; y >= 0; --y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                out.insert(out.end(), {static_cast<std::uint8_t>(qBlue(c)),
                                       static_cast<std::uint8_t>(qGreen(c)),
                                       static_cast<std::uint8_t>(qRed(c)),
                                       static_cast<std::uint8_t>(qAlpha(c))});
            }
    }
    // The mask has to follow the colour rows directly, since readers find it by their size.
    putAndMask(out, image);
    return out;
}

Bytes pngEntry(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw std::runtime_error("cannot encode a PNG icon image");
    return Bytes(png.begin(), png.end());
}

} // namespace

std::vector<std::uint8_t> icoBytes(const std::vector<QImage>& images) {
    std::vector<Bytes> entries;
    for (const QImage& image : images) {
        // Other formats are refused because the code below treats whatever is not indexed as
        // 32-bit.
        if (image.width() != image.height() || image.width() > 256 ||
            (!isIndexed(image) && image.format() != QImage::Format_ARGB32))
            throw std::invalid_argument("an icon image must be square, at most 256 pixels, "
                                        "and 8-bit indexed or 32-bit");
        entries.push_back(image.width() == 256 ? pngEntry(image) : bmpEntry(image));
    }

    Bytes out;
    put16(out, 0);
    put16(out, 1); // icon, not cursor
    put16(out, static_cast<std::uint16_t>(images.size()));
    // Image data starts behind the 6-byte header and 16 bytes for each directory entry: with 8
    // images at 134.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int size = images[i].width();
        // Width, then height. One byte cannot hold 256, so 0 stands for it.
        out.push_back(size == 256 ? 0 : static_cast<std::uint8_t>(size));
        out.push_back(size == 256 ? 0 : static_cast<std::uint8_t>(size));
        out.push_back(0); // 256 colours or more
        out.push_back(0);
        put16(out, 1);
        put16(out, isIndexed(images[i]) ? 8 : 32);
        put32(out, static_cast<std::uint32_t>(entries[i].size()));
        put32(out, offset);
        offset += static_cast<std::uint32_t>(entries[i].size());
    }
    // Must keep the directory's order, or the offsets point at the wrong image.
    for (const Bytes& entry : entries)
        out.insert(out.end(), entry.begin(), entry.end());
    return out;
}
