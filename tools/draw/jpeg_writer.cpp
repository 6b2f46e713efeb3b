/*
 * Encodes an image as a JPEG straight into a file through libjpeg. Errors from the library arrive
 * as exceptions, are caught once to free the compressor, and go on to the caller with the path
 * added; the file closes itself through its unique_ptr.
 */
#include "jpeg_writer.h"

#include <cstdio>
#include <jpeglib.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// libjpeg reports errors through a callback that must not return; turn them into exceptions.
[[noreturn]] void throwJpegError(j_common_ptr info) {
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    throw std::runtime_error(message);
}

} // namespace

void writeJpeg(const std::string& path, const QImage& image, int quality) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        throw std::runtime_error("cannot create " + path);

    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // Creating the compressor can already report an error, so the handler is in place first.
    info.err = jpeg_std_error(&errors);
    errors.error_exit = throwJpegError;
    jpeg_create_compress(&info);
    try {
        jpeg_stdio_dest(&info, file.get());
        info.image_width = image.width();
        info.image_height = image.height();
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        // Needs the input colour space set above, and resets the sampling factors and coding
        // options, so the changes to them must come after it.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, quality, TRUE);
        for (int c = 0; c < info.num_components; ++c) {
            info.comp_info[c].h_samp_factor = 1;
            info.comp_info[c].v_samp_factor = 1;
        }
        info.optimize_coding = TRUE;
        jpeg_start_compress(&info, TRUE);
        // Three bytes a pixel in the order JCS_RGB expects. QImage pads its rows to 4 bytes, so
        // only width × 3 bytes of each are copied.
        const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
        std::vector<JSAMPLE> row(rgb.width() * 3);
        // jpeg_write_scanlines advances next_scanline itself, which is what ends this loop.
        while (info.next_scanline < info.image_height) {
            const uchar* line = rgb.constScanLine(static_cast<int>(info.next_scanline));
            std::copy_n(line, row.size(), row.begin());
            JSAMPROW rows[1] = {row.data()};
            jpeg_write_scanlines(&info, rows, 1);
        }
        jpeg_finish_compress(&info);
    } catch (const std::runtime_error& error) {
        jpeg_destroy_compress(&info);
        throw std::runtime_error("cannot write " + path + ": " + error.what());
    }
    jpeg_destroy_compress(&info);
}
