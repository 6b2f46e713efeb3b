/*
 * Lays one indexed frame out as bitmap bytes: header, colour table, then pixel rows. The header
 * fields have no labels in the output, so the order of the calls is the format.
 */
#include "stored_frame.h"

namespace {

// Rows are padded to 4 bytes; a width of 5 would give 8.
constexpr int rowBytes = (frameWidth + 3) / 4 * 4;
constexpr int paletteEntries = 256;
constexpr int pixelsPerMetre = 3780; // 96 dots per inch

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(v & 0xff);
    out.push_back(v >> 8);
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back((v >> shift) & 0xff);
}

} // namespace

std::vector<std::uint8_t> storedFrameBytes(const IndexedFrame& frame) {
    std::vector<std::uint8_t> out;
    out.reserve(40 + paletteEntries * 4 + rowBytes * frameHeight);
    put32(out, 40);
    put32(out, frameWidth);
    put32(out, frameHeight); // positive: bottom row first
    put16(out, 1);
    put16(out, 8);
    put32(out, 0); // BI_RGB, uncompressed
    put32(out, rowBytes * frameHeight);
    put32(out, pixelsPerMetre);
    put32(out, pixelsPerMetre);
    put32(out, paletteEntries);
    put32(out, 0);

    // Blue, green, red, then a fourth byte that the program's frames always carry as 255.
    for (int i = 0; i < paletteEntries; ++i) {
        // White sets all three channels, red only its own, and every other index comes out black.
        const std::uint8_t level = i == frameWhite ? 255 : 0;
        const std::uint8_t red = i == frameRed ? 255 : level;
        out.insert(out.end(), {level, level, red, 255});
    }

    for (int y = frameHeight - 1; y >= 0; --y) {
        for (int x = 0; x < frameWidth; ++x)
            out.push_back(frame.at(x, y));
        // Adds nothing when the width is already a multiple of 4.
        out.insert(out.end(), rowBytes - frameWidth, 0);
    }
    return out;
}
