#pragma once

#include <QColor>

#include <cstdint>
#include <string>
#include <vector>

// Colour-indexed pictures written as GIF with giflib. All frames share one palette of at
// most 256 colours; the writer pads it to a power of two as GIF requires.
struct GifPicture {
    int width = 0;
    int height = 0;
    std::vector<QColor> palette;
    std::vector<std::vector<std::uint8_t>> frames; // each width × height indices, top row first
};

// One frame: a still picture. More than one: an endless animation, delayCentiseconds apart.
void writeGif(const std::string& path, const GifPicture& picture, int delayCentiseconds = 0);
