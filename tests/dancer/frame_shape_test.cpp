// The colour key as a shape: exactly the pixels that are not pure red, of the
// area the window shows, with rows merged into bands without losing a pixel.

#include "../art/art_files.h"
#include "FrameShape.h"
#include "TStoredBitmap.h"

#include <QTest>

using namespace art;

class FrameShapeTest : public QObject {
    Q_OBJECT

private slots:
    void eachFrameLosesExactlyItsRedPixelsAndItsLastColumn();
    void patterns_data();
    void patterns();
};

void FrameShapeTest::eachFrameLosesExactlyItsRedPixelsAndItsLastColumn() {
    // One FrameShape for all frames, as the window keeps one.
    FrameShape shape;
    const QRect shown(0, 0, 249, 225);
    for (int n = 1; n <= frameCount; ++n) {
        const QByteArray frame = frameFile(n);
        const QRegion region = shape.Of(TStoredBitmap::Decode(frame), shown);
        QVERIFY(region.boundingRect().right() <= 248);
        for (int y = 0; y < frameHeight; ++y) {
            for (int x = 0; x < frameWidth; ++x) {
                const bool expected = x < 249 && frameIndexAt(frame, x, y) != red;
                if (region.contains(QPoint(x, y)) != expected)
                    QFAIL(qPrintable(QString("frame %1, pixel (%2, %3)").arg(n).arg(x).arg(y)));
            }
        }
    }
}

void FrameShapeTest::patterns_data() {
    // Pictures drawn with '.' for red and '#' for any other colour.
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("all red: nothing") << QStringList{"....", "...."};
    QTest::newRow("no red: everything") << QStringList{"####", "####", "####"};
    QTest::newRow("runs at both edges") << QStringList{"#..#", "#..#", ".##."};
    QTest::newRow("a band broken by a red row") << QStringList{"##..", "....", "##.."};
    QTest::newRow("same run count, other places") << QStringList{"#.#.", ".#.#", "#.#."};
    QTest::newRow("single pixels") << QStringList{"...#", "....", "#..."};
}

void FrameShapeTest::patterns() {
    QFETCH(QStringList, rows);
    QImage picture(int(rows.first().size()), int(rows.size()), QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, rows[y][x] == '.' ? KeyColour : qRgb(255, 255, 255));

    FrameShape shape;
    // Twice through the same object: nothing of one picture may stay for the next.
    shape.Of(picture.mirrored(true, false), picture.rect());
    const QRegion region = shape.Of(picture, picture.rect());
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            QVERIFY2(region.contains(QPoint(x, y)) == (rows[y][x] == '#'),
                     qPrintable(QString("(%1, %2)").arg(x).arg(y)));
}

QTEST_APPLESS_MAIN(FrameShapeTest)
#include "frame_shape_test.moc"
