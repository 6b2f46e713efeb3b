#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

// An ICO file's bytes. Each image goes in as it is handed over:
//   Indexed8 below 256 pixels: an 8-bit BMP entry with a 256-entry palette and an AND mask
//     (colour-table entries with alpha 0 are the transparent ones);
//   ARGB32 below 256 pixels: a 32-bit BGRA BMP entry, with an AND mask from the alpha;
//   256 pixels: a PNG entry, palettised for Indexed8, RGBA for ARGB32.
std::vector<std::uint8_t> icoBytes(const std::vector<QImage>& images);
