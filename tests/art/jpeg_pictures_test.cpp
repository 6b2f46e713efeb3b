/*
 * Decodes two committed JPEG pictures through libjpeg and checks what comes out. decode() turns a
 * file's bytes into a DecodedJpeg, catching libjpeg errors by a long jump and handing them back as
 * text, so that the test slots can report them. One slot checks size, component count and colours
 * of both pictures from a data table; the other samples single pixels of the exit button.
 */
#include "art_files.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

#include <set>
#include <tuple>
#include <vector>

using namespace art;

namespace {

// rgb holds three bytes a pixel, rows from the top without padding, and counts only when ok is
// set.
struct DecodedJpeg {
    bool ok = false;
    QString error;
    int width = 0;
    int height = 0;
    int components = 0;
    std::vector<std::uint8_t> rgb;

    std::tuple<int, int, int> at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// manager must stay the first member: error_exit gets a pointer to it and casts that back to the
// whole ErrorJump.
struct ErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Decodes with libjpeg's own decompression interface, the one the program uses.
DecodedJpeg decode(const QByteArray& bytes) {
    DecodedJpeg result;
    jpeg_decompress_struct info{};
    ErrorJump errors{};
    info.err = jpeg_std_error(&errors.manager);
    // libjpeg's default handler ends the process, and an error_exit handler must not return, so
    // this one jumps back into decode().
    errors.manager.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<ErrorJump*>(common->err)->jump, 1);
    };
    if (setjmp(errors.jump)) {
        char message[JMSG_LENGTH_MAX];
        (*info.err->format_message)(reinterpret_cast<j_common_ptr>(&info), message);
        result.error = message;
        jpeg_destroy_decompress(&info);
        return result;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Must sit between the two calls: reading the header sets a default output colour space, and
    // starting the decompression fixes the choice.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    result.width = static_cast<int>(info.output_width);
    result.height = static_cast<int>(info.output_height);
    // Counts the file's own components, not the three of the RGB output, so a greyscale file shows
    // up as 1.
    result.components = info.num_components;
    result.rgb.resize(static_cast<std::size_t>(result.width) * result.height * 3);
    while (info.output_scanline < info.output_height) {
        // jpeg_read_scanlines() advances output_scanline, so the row pointer is worked out anew
        // each round.
        JSAMPROW row =
            result.rgb.data() + static_cast<std::size_t>(info.output_scanline) * result.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    result.ok = true;
    return result;
}

} // namespace

class JpegPicturesTest : public QObject {
    Q_OBJECT

private slots:
    void decodesAtItsSize_data();
    void decodesAtItsSize();
    void exitButtonShowsAWhiteCrossOnADarkerGround();
};

void JpegPicturesTest::decodesAtItsSize_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("fewestColours"); // tells a picture from a flat fill
    QTest::newRow("exit button") << "assets/pictures/exit.jpg" << 16 << 8;
    QTest::newRow("about picture") << "assets/pictures/about.jpg" << 256 << 2000;
}

// Neither picture may decode to the window's key colour anywhere: on the dancer window a
// pure red pixel would be a hole.
void JpegPicturesTest::decodesAtItsSize() {
    QFETCH(QString, path);
    QFETCH(int, size);
    QFETCH(int, fewestColours);
    const DecodedJpeg jpeg = decode(sourceFile(path));
    QVERIFY2(jpeg.ok, qPrintable(jpeg.error));
    QCOMPARE(jpeg.width, size);
    QCOMPARE(jpeg.height, size);
    QCOMPARE(jpeg.components, 3);
    std::set<std::tuple<int, int, int>> colours;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            colours.insert(jpeg.at(x, y));
    QVERIFY2(static_cast<int>(colours.size()) >= fewestColours,
             qPrintable(QString("only %1 colours").arg(colours.size())));
    QVERIFY(!colours.count({255, 0, 0}));
}

void JpegPicturesTest::exitButtonShowsAWhiteCrossOnADarkerGround() {
    const DecodedJpeg jpeg = decode(sourceFile("assets/pictures/exit.jpg"));
    QVERIFY2(jpeg.ok, qPrintable(jpeg.error));
    auto brightness = [&](int x, int y) {
        const auto [r, g, b] = jpeg.at(x, y);
        return (r + g + b) / 3;
    };
    // Both strokes of the cross, near its ends and at the middle, against the ground between.
    for (auto [x, y] : {std::pair{4, 4}, {11, 4}, {4, 11}, {11, 11}, {7, 7}, {8, 8}})
        QVERIFY2(brightness(x, y) > 200, qPrintable(QString("cross at %1,%2").arg(x).arg(y)));
    // The gap between 150 and 200 demands a clear contrast: a mid-grey of 180 would fail in either
    // list.
    for (auto [x, y] : {std::pair{7, 3}, {3, 7}, {12, 8}, {8, 12}, {0, 0}, {15, 15}})
        QVERIFY2(brightness(x, y) < 150, qPrintable(QString("ground at %1,%2").arg(x).arg(y)));
}

QTEST_GUILESS_MAIN(JpegPicturesTest)
#include "jpeg_pictures_test.moc"
