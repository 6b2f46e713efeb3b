// Draws every picture the program carries and writes it under the given source folder:
//   draw SOURCE_ROOT
// The output depends only on this source: no clock, no random numbers.

#include "about_picture.h"
#include "app_icon.h"
#include "dance.h"
#include "dance_previews.h"
#include "exit_button.h"
#include "file_output.h"
#include "gif_writer.h"
#include "ico_writer.h"
#include "jpeg_writer.h"
#include "stored_frame.h"

#include <filesystem>
#include <iostream>

namespace {

// Renders each frame once and reuses the list: a stored bitmap for every frame, a still GIF of the
// first, then the contact sheet and the animation.
void writeDance(const std::filesystem::path& root) {
    std::vector<IndexedFrame> frames;
    // Frames count from 1, and so do the file names.
    for (int n = 1; n <= danceFrameCount; ++n) {
        frames.push_back(renderDanceFrame(n));
        writeBytes((root / "assets/frames" / (std::to_string(n) + ".bmp")).string(),
                   storedFrameBytes(frames.back()));
    }

    GifPicture still;
    still.width = frameWidth;
    still.height = frameHeight;
    // The pixels are written as bare indices, so the order of these colours must match the index
    // values the frames use. Four entries fill two bits exactly.
    still.palette = {Qt::black, QColor(255, 0, 0), Qt::white, Qt::black};
    still.frames = {frames.front().pixels};
    // writeGif opens its file without creating folders, unlike writeBytes and writePng.
    std::filesystem::create_directories(root / "assets/pictures");
    writeGif((root / "assets/pictures/still.gif").string(), still);

    std::filesystem::create_directories(root / "docs/art");
    writePng((root / "docs/art/dance-frames.png").string(), danceContactSheet(frames));
    writeDanceAnimation((root / "docs/art/dance.gif").string(), frames);
}

// writeJpeg creates no folders either, so on a fresh tree this relies on writeDance having made
// assets/pictures.
void writePictures(const std::filesystem::path& root) {
    writeJpeg((root / "assets/pictures/exit.jpg").string(), drawExitButton(), 95);
    writeJpeg((root / "assets/pictures/about.jpg").string(), drawAboutPicture(), 92);
}

// The icon file gets eight images: 48, 32 and 16 pixels in hard indexed form, the same sizes
// smooth, then 256 pixels both ways. icoBytes keeps this order.
void writeIcon(const std::filesystem::path& root) {
    std::vector<QImage> images;
    for (int size : {48, 32, 16})
        images.push_back(toIndexedIcon(drawAppIcon(size, IconRendering::hard)));
    for (int size : {48, 32, 16})
        images.push_back(drawAppIcon(size, IconRendering::smooth));
    // At this size icoBytes stores a PNG entry instead of a bitmap.
    images.push_back(toIndexedIcon(drawAppIcon(256, IconRendering::hard)));
    images.push_back(drawAppIcon(256, IconRendering::smooth));
    writeBytes((root / "assets/icon/pellamor.ico").string(), icoBytes(images));

    // The desktop's icon theme takes plain PNGs in its usual sizes.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        writePng((root / "assets/icon" / ("pellamor-" + std::to_string(size) + ".png")).string(),
                 drawAppIcon(size, IconRendering::smooth));
}

} // namespace

int main(int argc, char** argv) {
    // Exit code 2 means wrong usage, 1 a failure while drawing.
    if (argc != 2) {
        std::cerr << "usage: draw SOURCE_ROOT\n"
                     "Draws the dance frames, pictures and icon into SOURCE_ROOT/assets and the\n"
                     "previews into SOURCE_ROOT/docs/art.\n";
        return 2;
    }
    // The first failure ends the run; files written before it stay on disk.
    try {
        const std::filesystem::path root(argv[1]);
        // Has to come before writePictures, which needs the folder made here.
        writeDance(root);
        writePictures(root);
        writeIcon(root);
    } catch (const std::exception& error) {
        std::cerr << "draw: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
