#include "art_files.h"

#include <QImage>

using namespace art;

// The dancer window shows the GIF still until the first tick replaces it by frame 1; the
// two must look the same, colour for colour.
class StillPictureTest : public QObject {
    Q_OBJECT

private slots:
    void stillIsFrameOnePixelForPixel();
};

void StillPictureTest::stillIsFrameOnePixelForPixel() {
    QImage still;
    QVERIFY(still.loadFromData(sourceFile("assets/pictures/still.gif"), "GIF"));
    QCOMPARE(still.size(), QSize(frameWidth, frameHeight));

    const QByteArray frame = frameFile(1);
    const QRgb colourOf[3] = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(255, 255, 255)};
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x) {
            const QRgb expected = colourOf[frameIndexAt(frame, x, y)];
            if ((still.pixel(x, y) & 0xffffff) != (expected & 0xffffff))
                QFAIL(qPrintable(QString("still differs from frame 1 at %1,%2").arg(x).arg(y)));
        }
}

QTEST_GUILESS_MAIN(StillPictureTest)
#include "still_picture_test.moc"
