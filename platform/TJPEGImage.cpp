/*
 * Decodes JPEG data from memory into a QImage, turning libjpeg's fatal errors into C++ exceptions.
 * The library reports such an error through a callback that must not return, so the callback jumps
 * back into Decode(), which frees everything and then throws.
 */
#include "TJPEGImage.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <string>

namespace {

struct ErrorManager {
    // Must stay the first member: onFatalError() casts libjpeg's pointer to it back to the whole
    // struct.
    jpeg_error_mgr base;
    std::jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
};

void onFatalError(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->escape, 1);
}

// Replaces the default output to standard error; a mere warning does not stop the decoding.
void ignoreMessage(j_common_ptr) {}

} // namespace

QImage TJPEGImage::Decode(const QByteArray& jpeg) {
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onFatalError;
    errors.base.output_message = ignoreMessage;
    // Only plain data lives across the jump: the image is made after it.
    QImage* volatile image = nullptr;
    // Set before the first libjpeg call that can fail. The zeroed info lets the destroy call work
    // even if creation itself failed.
    if (setjmp(errors.escape)) {
        delete image;
        jpeg_destroy_decompress(&info);
        throw EInvalidGraphic(std::string("Ungültiges JPEG-Bild: ") + errors.message);
    }
    jpeg_create_decompress(&info);
    // The data is not copied, so jpeg must outlive the decoding.
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    // Checked before anything is allocated for it: a damaged header may
    // announce a picture of gigabytes.
    if (info.image_width > unsigned(MaxSide) || info.image_height > unsigned(MaxSide)) {
        const std::string size =
            std::to_string(info.image_width) + " × " + std::to_string(info.image_height);
        jpeg_destroy_decompress(&info);
        throw EInvalidGraphic("Ungültiges JPEG-Bild: " + size + " Pixel sind zu groß");
    }
    info.out_color_space = JCS_EXT_BGRX; // libjpeg-turbo writes QImage's RGB32 layout directly
    jpeg_start_decompress(&info);
    image = new QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB32);
    if (image->isNull()) {
        delete image;
        jpeg_destroy_decompress(&info);
        throw EInvalidGraphic("Ungültiges JPEG-Bild: kein Speicher für das Bild");
    }
    // Each read advances output_scanline, which ends the loop. Rows are fetched through scanLine()
    // and written in place, without a buffer between.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image->scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // No libjpeg call follows, so no jump can skip this object's destructor.
    QImage result = std::move(*image);
    delete image;
    return result;
}
