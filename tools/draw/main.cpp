// Draws every picture the program carries and writes it under the given source folder:
//   draw SOURCE_ROOT
// The output depends only on this source: no clock, no random numbers.

#include "dance.h"
#include "dance_previews.h"
#include "file_output.h"
#include "gif_writer.h"
#include "stored_frame.h"

#include <filesystem>
#include <iostream>

namespace {

void writeDance(const std::filesystem::path& root) {
    std::vector<IndexedFrame> frames;
    for (int n = 1; n <= danceFrameCount; ++n) {
        frames.push_back(renderDanceFrame(n));
        writeBytes((root / "assets/frames" / (std::to_string(n) + ".bmp")).string(),
                   storedFrameBytes(frames.back()));
    }

    GifPicture still;
    still.width = frameWidth;
    still.height = frameHeight;
    still.palette = {Qt::black, QColor(255, 0, 0), Qt::white, Qt::black};
    still.frames = {frames.front().pixels};
    std::filesystem::create_directories(root / "assets/pictures");
    writeGif((root / "assets/pictures/still.gif").string(), still);

    std::filesystem::create_directories(root / "docs/art");
    writePng((root / "docs/art/dance-frames.png").string(), danceContactSheet(frames));
    writeDanceAnimation((root / "docs/art/dance.gif").string(), frames);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: draw SOURCE_ROOT\n"
                     "Draws the dance frames, pictures and icon into SOURCE_ROOT/assets and the\n"
                     "previews into SOURCE_ROOT/docs/art.\n";
        return 2;
    }
    try {
        const std::filesystem::path root(argv[1]);
        writeDance(root);
    } catch (const std::exception& error) {
        std::cerr << "draw: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
