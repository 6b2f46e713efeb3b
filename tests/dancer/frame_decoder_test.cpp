// One dance step read in one pass: whatever frames come in whatever order, the
// picture is the frame pixel for pixel, the shape is FrameShape's rectangle for
// rectangle, and the changed rectangle is exactly the bounds of what changed.

#include "../art/art_files.h"
#include "FrameDecoder.h"
#include "FrameShape.h"
#include "TStoredBitmap.h"

#include <QTest>

#include <climits>

using namespace art;

namespace {

// The bounds of the pixels of `area` that differ between two pictures of one size.
QRect differenceBounds(const QImage& a, const QImage& b, const QRect& area) {
    int top = INT_MAX, bottom = -1, left = INT_MAX, right = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                top = std::min(top, y);
                bottom = y;
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

class FrameDecoderTest : public QObject {
    Q_OBJECT

private slots:
    void sequences_data();
    void sequences();
    void aPictureChangedElsewhereIsWrittenWhole();
    void malformedDataLeavesPictureAndDecoderAsTheyWere();
};

void FrameDecoderTest::sequences_data() {
    QTest::addColumn<QList<int>>("frames");
    QTest::addColumn<QRect>("area");
    QList<int> loop;
    for (int n = 1; n <= frameCount; ++n)
        loop << n;
    loop << 1 << 2; // round the end of the loop
    QTest::newRow("the loop, as the window shows it") << loop << QRect(0, 0, 249, 225);
    QTest::newRow("jumps and repeats")
        << QList<int>{7, 30, 30, 2, 44, 7, 7, 19} << QRect(0, 0, 249, 225);
    QTest::newRow("an area inside the picture")
        << QList<int>{3, 4, 5, 40, 3} << QRect(31, 17, 150, 120);
}

void FrameDecoderTest::sequences() {
    QFETCH(QList<int>, frames);
    QFETCH(QRect, area);
    FrameDecoder decoder;
    QImage picture;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const int n = frames[i];
        const QImage before = picture.copy();
        const QByteArray stored = frameFile(n);
        const FrameDecoder::Step step = decoder.Decode(stored, picture, area);
        const QImage expected = TStoredBitmap::Decode(stored);
        const QString where = QStringLiteral("step %1, frame %2").arg(i).arg(n);
        QVERIFY2(picture == expected, qPrintable(where));
        QVERIFY2(step.shape == FrameShape().Of(expected, area), qPrintable(where));
        const QRect changed = i == 0 ? area : differenceBounds(before, expected, area);
        QVERIFY2(step.changed == changed, qPrintable(where + QStringLiteral(": changed %1,%2 %3x%4")
                                                                 .arg(step.changed.x())
                                                                 .arg(step.changed.y())
                                                                 .arg(step.changed.width())
                                                                 .arg(step.changed.height())));
    }
}

void FrameDecoderTest::aPictureChangedElsewhereIsWrittenWhole() {
    FrameDecoder decoder;
    QImage picture;
    const QRect area(0, 0, 249, 225);
    decoder.Decode(frameFile(1), picture, area);
    // Frames 1 and 2 share their top left pixel: only a whole write mends it.
    picture.setPixel(0, 0, qRgb(1, 2, 3));
    const FrameDecoder::Step step = decoder.Decode(frameFile(2), picture, area);
    QCOMPARE(picture, TStoredBitmap::Decode(frameFile(2)));
    QCOMPARE(step.changed, area);

    // So is another picture than the one written last.
    QImage other = TStoredBitmap::Decode(frameFile(9));
    QCOMPARE(decoder.Decode(frameFile(3), other, area).changed, area);
    QCOMPARE(other, TStoredBitmap::Decode(frameFile(3)));
}

void FrameDecoderTest::malformedDataLeavesPictureAndDecoderAsTheyWere() {
    FrameDecoder decoder;
    QImage picture;
    const QRect area(0, 0, 249, 225);
    decoder.Decode(frameFile(5), picture, area);
    const QImage five = picture.copy();
    const qint64 key = picture.cacheKey();
    QVERIFY_THROWS_EXCEPTION(EInvalidGraphic,
                             decoder.Decode(frameFile(6).left(1000), picture, area));
    QCOMPARE(picture.cacheKey(), key);
    QCOMPARE(picture, five);
    // The next step still knows what the picture shows.
    const FrameDecoder::Step step = decoder.Decode(frameFile(6), picture, area);
    QCOMPARE(picture, TStoredBitmap::Decode(frameFile(6)));
    QCOMPARE(step.changed, differenceBounds(five, picture, area));
    QVERIFY(step.changed != area);
}

QTEST_APPLESS_MAIN(FrameDecoderTest)
#include "frame_decoder_test.moc"
