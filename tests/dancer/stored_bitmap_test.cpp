// The decoder of the stored dance bitmaps: the committed frames come out pixel
// for pixel, and malformed data is refused with the decoder's error without
// reading past the bytes given or touching the target picture.

#include "../art/art_files.h"
#include "TStoredBitmap.h"

#include <QTest>

#include <cstring>
#include <memory>

using namespace art;

namespace {

// Checks TStoredBitmap against the raw bytes of the dance frames, so that the decoder is not
// merely compared with itself. Expected colours come from the frame's own table, which starts at
// byte 40 and holds four bytes an entry in the order blue, green, red: index 2 lies at byte 48.
// For the refusals, frame 1 is cut short or has one header field overwritten by put(), and
// DecodeInto must then throw and leave its target picture alone.
QRgb tableColour(const QByteArray& frame, int index) {
    const qsizetype at = 40 + index * 4;
    return qRgb(std::uint8_t(frame[at + 2]), std::uint8_t(frame[at + 1]), std::uint8_t(frame[at]));
}

// Writes the lowest `size` bytes of the value, least significant first, as the header stores its
// numbers. A negative value goes through its two's complement: −225 in four bytes becomes 1F FF FF
// FF. The bytes must already exist, as nothing is appended.
void put(QByteArray& bytes, qsizetype at, int size, std::int64_t value) {
    for (int i = 0; i < size; ++i)
        bytes[at + i] = char((std::uint64_t(value) >> (8 * i)) & 0xFF);
}

} // namespace

class StoredBitmapTest : public QObject {
    Q_OBJECT

private slots:
    void committedFramesDecodePixelForPixel();
    void decodingIntoTheSamePictureReusesItsPixels();
    void indicesPastAShortColourTableAreBlack();
    void malformedDataIsRefused_data();
    void malformedDataIsRefused();
};

void StoredBitmapTest::committedFramesDecodePixelForPixel() {
    for (int n = 1; n <= frameCount; ++n) {
        const QByteArray frame = frameFile(n);
        const QImage picture = TStoredBitmap::Decode(frame);
        QCOMPARE(picture.size(), QSize(frameWidth, frameHeight));
        QCOMPARE(picture.format(), QImage::Format_RGB32);
        for (int y = 0; y < frameHeight; ++y)
            for (int x = 0; x < frameWidth; ++x)
                if (picture.pixel(x, y) != tableColour(frame, frameIndexAt(frame, x, y)))
                    QFAIL(qPrintable(QString("frame %1, pixel (%2, %3)").arg(n).arg(x).arg(y)));
    }
}

void StoredBitmapTest::decodingIntoTheSamePictureReusesItsPixels() {
    QImage picture = TStoredBitmap::Decode(frameFile(1));
    // constBits() does not detach, unlike bits(), so asking for the address cannot itself move the
    // pixels.
    const uchar* pixels = picture.constBits();
    TStoredBitmap::DecodeInto(frameFile(2), picture);
    QCOMPARE(picture.constBits(), pixels);
    QCOMPARE(picture, TStoredBitmap::Decode(frameFile(2)));
}

void StoredBitmapTest::indicesPastAShortColourTableAreBlack() {
    // Two colours only: black and red; white pixels (index 2) fall off the table.
    QByteArray frame = frameFile(1);
    put(frame, 32, 4, 2);
    // Takes out the 254 entries after the first two, 1016 bytes from byte 48 on, so that the
    // pixels follow the shortened table directly. With only the count changed, table bytes would
    // be read as pixels.
    frame.remove(40 + 2 * 4, (256 - 2) * 4);
    const QImage picture = TStoredBitmap::Decode(frame);
    const QByteArray original = frameFile(1);
    bool sawFormerWhite = false;
    for (int y = 0; y < frameHeight; ++y) {
        for (int x = 0; x < frameWidth; ++x) {
            const std::uint8_t index = frameIndexAt(original, x, y);
            const QRgb expected = index == red ? qRgb(255, 0, 0) : qRgb(0, 0, 0);
            sawFormerWhite |= index == white;
            QCOMPARE(picture.pixel(x, y), expected);
        }
    }
    // Had no pixel used index 2, the comparison above would pass without testing an index past the
    // table.
    QVERIFY(sawFormerWhite);
}

void StoredBitmapTest::malformedDataIsRefused_data() {
    QTest::addColumn<QByteArray>("stored");
    const QByteArray frame = frameFile(1);
    // Each call patches a fresh copy of frame 1, so a row is wrong in one field only and no change
    // reaches the next row.
    auto with = [&](qsizetype at, int size, std::int64_t value) {
        QByteArray changed = frame;
        put(changed, at, size, value);
        return changed;
    };
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("shorter than the header") << frame.left(39);
    // 512 bytes are 128 of the 256 entries.
    QTest::newRow("header and half the colour table") << frame.left(40 + 512);
    QTest::newRow("one byte short of the last row") << frame.left(frame.size() - 1);
    QTest::newRow("last row missing") << frame.left(frame.size() - frameRowBytes);
    QTest::newRow("core header (12 bytes)") << with(0, 4, 12);
    QTest::newRow("version 5 header (124 bytes)") << with(0, 4, 124);
    QTest::newRow("width 0") << with(4, 4, 0);
    QTest::newRow("negative width") << with(4, 4, -250);
    QTest::newRow("huge width") << with(4, 4, 0x7FFFFFFF);
    // Rows are padded to a multiple of four bytes, so widths 250 to 252 all take 252. A width of
    // 253 is the first to need 256, which over 225 rows is 900 bytes more than there are.
    QTest::newRow("wider than the data") << with(4, 4, 253);
    QTest::newRow("height 0") << with(8, 4, 0);
    QTest::newRow("negative height (top-down)") << with(8, 4, -225);
    // −2147483648 has no positive counterpart in 32 bits, so simply negating it would overflow.
    QTest::newRow("most negative height") << with(8, 4, std::int32_t(0x80000000));
    QTest::newRow("huge height") << with(8, 4, 0x7FFFFFFF);
    QTest::newRow("taller than the data") << with(8, 4, 226);
    QTest::newRow("two planes") << with(12, 2, 2);
    QTest::newRow("1 bit per pixel") << with(14, 2, 1);
    QTest::newRow("4 bits per pixel") << with(14, 2, 4);
    QTest::newRow("24 bits per pixel") << with(14, 2, 24);
    QTest::newRow("32 bits per pixel") << with(14, 2, 32);
    QTest::newRow("run-length compressed") << with(16, 4, 1);
    QTest::newRow("bit fields") << with(16, 4, 3);
    // One more than an 8-bit index can reach.
    QTest::newRow("257 colours") << with(32, 4, 257);
    // Times four bytes an entry this wraps in 32 bits to 4294967292, or −4 if signed, and could
    // slip past a size check made after multiplying.
    QTest::newRow("2^32 - 1 colours") << with(32, 4, 0xFFFFFFFF);
}

void StoredBitmapTest::malformedDataIsRefused() {
    QFETCH(QByteArray, stored);
    // A copy on the heap of exactly the given size, so that a read past its
    // end is caught by the sanitizer build.
    auto exact = std::make_unique<char[]>(std::size_t(stored.size()));
    if (!stored.isEmpty())
        std::memcpy(exact.get(), stored.constData(), std::size_t(stored.size()));
    // A QByteArray keeps a zero byte after its data, where reading one byte too far would go
    // unnoticed; this view has nothing behind it.
    const QByteArrayView view(exact.get(), stored.size());

    // Frame 3, while the bad data stems from frame 1: rows written before the refusal would show
    // up as a difference.
    QImage picture = TStoredBitmap::Decode(frameFile(3));
    const QImage before = picture.copy();
    try {
        TStoredBitmap::DecodeInto(view, picture);
        QFAIL("the malformed data was decoded");
    } catch (const EInvalidGraphic& error) {
        QVERIFY2(QString::fromUtf8(error.what()).startsWith(QStringLiteral("Ungültiges Bitmap: ")),
                 error.what());
    }
    QCOMPARE(picture, before);
}

// No application object is needed, since decoding into a QImage uses neither a window nor an event
// loop.
QTEST_APPLESS_MAIN(StoredBitmapTest)
#include "stored_bitmap_test.moc"
