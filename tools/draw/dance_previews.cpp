/*
 * Turns finished index frames into two views for people, without drawing the dance again. The
 * contact sheet converts each frame to RGB and places it under its number in a grid; the animation
 * keeps the indices and lets a palette supply the colours. Both show the key colour as grey, but
 * only the animation drops the last column.
 */
#include "dance_previews.h"

#include "gif_writer.h"

#include <QPainter>

#include <array>

namespace {

const QColor desktopGrey(176, 176, 176);
constexpr int columns = 9;
constexpr int gap = 6;
constexpr int labelHeight = 16;
constexpr int digitScale = 2;

// Digits as 3 × 5 bitmaps, top row first: the sheet needs no installed font.
constexpr std::array<std::array<const char*, 5>, 10> digitGlyphs = {{
    {"###", "#.#", "#.#", "#.#", "###"},
    {".#.", "##.", ".#.", ".#.", "###"},
    {"###", "..#", "###", "#..", "###"},
    {"###", "..#", "###", "..#", "###"},
    {"#.#", "#.#", "###", "..#", "..#"},
    {"###", "#..", "###", "..#", "###"},
    {"###", "#..", "###", "#.#", "###"},
    {"###", "..#", ".#.", ".#.", ".#."},
    {"###", "#.#", "###", "#.#", "###"},
    {"###", "#.#", "###", "..#", "###"},
}};

// Each digit is three modules wide with one blank after it, so at scale 2 the next starts 8 pixels
// further right. The number must not be negative, for a minus sign has no glyph.
void drawNumber(QPainter& p, int number, QPoint topLeft) {
    const std::string text = std::to_string(number);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto& glyph = digitGlyphs[text[i] - '0'];
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col)
                if (glyph[row][col] == '#')
                    p.fillRect(topLeft.x() + (static_cast<int>(i) * 4 + col) * digitScale,
                               topLeft.y() + row * digitScale, digitScale, digitScale, Qt::black);
    }
}

// Any index other than black or white comes out grey.
QImage asSeen(const IndexedFrame& frame) {
    QImage image(frameWidth, frameHeight, QImage::Format_RGB32);
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x) {
            const std::uint8_t i = frame.at(x, y);
            image.setPixel(x, y,
                           i == frameBlack   ? qRgb(0, 0, 0)
                           : i == frameWhite ? qRgb(255, 255, 255)
                                             : desktopGrey.rgb());
        }
    return image;
}

} // namespace

QImage danceContactSheet(const std::vector<IndexedFrame>& frames) {
    // Rounds up, so a part-filled last row still gets its space: 45 frames need 5 rows, 46 need 6.
    const int rows = (static_cast<int>(frames.size()) + columns - 1) / columns;
    const int cellWidth = frameWidth + gap;
    const int cellHeight = frameHeight + labelHeight + gap;
    // Each cell carries the gap on its right and below; the extra one supplies the left and top
    // border.
    QImage sheet(columns * cellWidth + gap, rows * cellHeight + gap, QImage::Format_RGB32);
    sheet.fill(QColor(232, 232, 232));
    QPainter p(&sheet);
    for (int i = 0; i < static_cast<int>(frames.size()); ++i) {
        // Frame index 10 lands in column 1 of row 1, at (262, 253), and is labelled 11.
        const QPoint cell(gap + (i % columns) * cellWidth, gap + (i / columns) * cellHeight);
        drawNumber(p, i + 1, cell + QPoint(2, 2));
        p.drawImage(cell + QPoint(0, labelHeight), asSeen(frames[i]));
    }
    return sheet;
}

void writeDanceAnimation(const std::string& path, const std::vector<IndexedFrame>& frames) {
    GifPicture gif;
    gif.width = frameWidth - 1; // as the window shows it
    gif.height = frameHeight;
    // Order matters: the pixels are copied as indices, so the entries must stand in the order of
    // FrameColour, with grey in the place of red.
    gif.palette = {Qt::black, desktopGrey, Qt::white};
    for (const IndexedFrame& frame : frames) {
        std::vector<std::uint8_t> pixels;
        pixels.reserve(gif.width * gif.height);
        for (int y = 0; y < frameHeight; ++y)
            for (int x = 0; x < gif.width; ++x)
                pixels.push_back(frame.at(x, y));
        gif.frames.push_back(std::move(pixels));
    }
    writeGif(path, gif, 7);
}
