/*
 * Writes index frames with one shared palette as a GIF through giflib. The picture is checked and
 * its palette padded before the file is opened; then the blocks go out in the order the format
 * needs: screen description with the colour map, a loop block if there are several frames, and
 * each frame's description and rows. The giflib handle sits in a unique_ptr, so a failure midway
 * still closes it, and the last step takes it out to close it by hand.
 */
#include "gif_writer.h"

#include <gif_lib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

// Runs only when an exception unwinds, so the close result is dropped in favour of the error
// already under way.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};

// The reason is read from the handle, so gif must still be open here.
void check(int result, GifFileType* gif, const std::string& path) {
    if (result != GIF_OK)
        throw std::runtime_error("cannot write " + path + ": " + GifErrorString(gif->Error));
}

} // namespace

void writeGif(const std::string& path, const GifPicture& picture, int delayCentiseconds) {
    if (picture.frames.empty() || picture.palette.empty() || picture.palette.size() > 256)
        throw std::invalid_argument("a GIF needs at least one frame and 1 … 256 colours");
    // Finds the smallest power of two that holds the palette: 3 colours give 2 bits and 4 entries,
    // 5 give 3 bits and 8. A single colour still gets 1 bit. Entries past the palette stay black.
    int bits = 1;
    while ((1 << bits) < static_cast<int>(picture.palette.size()))
        ++bits;
    std::vector<GifColorType> colours(1 << bits, GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < picture.palette.size(); ++i) {
        const QColor& c = picture.palette[i];
        colours[i] = {static_cast<GifByteType>(c.red()), static_cast<GifByteType>(c.green()),
                      static_cast<GifByteType>(c.blue())};
    }

    // giflib would create the file readable by its owner only; assets are for everyone.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    ::fchmod(fd, 0644);
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(EGifOpenFileHandle(fd, &error));
    // Without a handle nothing else owns the descriptor, so it is closed here.
    if (!gif) {
        ::close(fd);
        throw std::runtime_error("cannot create " + path + ": " + GifErrorString(error));
    }
    const bool animated = picture.frames.size() > 1;
    // The loop and timing blocks exist only in GIF89a, and the version must be set before the
    // screen description writes the header.
    EGifSetGifVersion(gif.get(), animated);

    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> map(
        GifMakeMapObject(1 << bits, colours.data()), GifFreeMapObject);
    check(EGifPutScreenDesc(gif.get(), picture.width, picture.height, bits, 0, map.get()),
          gif.get(), path);

    if (animated) {
        // The NETSCAPE2.0 block with a loop count of 0: repeat for ever.
        check(EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE), gif.get(), path);
        check(EGifPutExtensionBlock(gif.get(), 11, "NETSCAPE2.0"), gif.get(), path);
        // The 1 names the loop sub-block; the count follows in two bytes, low byte first.
        const unsigned char loop[3] = {1, 0, 0};
        check(EGifPutExtensionBlock(gif.get(), 3, loop), gif.get(), path);
        check(EGifPutExtensionTrailer(gif.get()), gif.get(), path);
    }

    for (const auto& frame : picture.frames) {
        // The row copy below reads width × height indices without a check of its own.
        if (frame.size() != static_cast<std::size_t>(picture.width * picture.height))
            throw std::invalid_argument("a GIF frame does not match the picture's size");
        if (animated) {
            GraphicsControlBlock control{};
            // Each frame covers the whole picture, so the one before needs no clearing.
            control.DisposalMode = DISPOSE_DO_NOT;
            control.DelayTime = delayCentiseconds;
            control.TransparentColor = NO_TRANSPARENT_COLOR;
            GifByteType block[4];
            EGifGCBToExtension(&control, block);
            check(EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, 4, block), gif.get(), path);
        }
        check(EGifPutImageDesc(gif.get(), 0, 0, picture.width, picture.height, false, nullptr),
              gif.get(), path);
        // EGifPutLine takes a writable buffer, so it gets a copy and the frame stays as it is.
        std::vector<GifPixelType> row(picture.width);
        for (int y = 0; y < picture.height; ++y) {
            std::copy_n(frame.begin() + y * picture.width, picture.width, row.begin());
            check(EGifPutLine(gif.get(), row.data(), picture.width), gif.get(), path);
        }
    }
    // Released first, or GifCloser would close the handle a second time.
    GifFileType* raw = gif.release();
    if (EGifCloseFile(raw, &error) != GIF_OK)
        throw std::runtime_error("cannot finish " + path + ": " + GifErrorString(error));
}
