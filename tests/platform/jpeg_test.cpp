// The JPEG decoder on the program's own pictures and on damaged data.

#include "TJPEGImage.h"

#include <QFile>
#include <QTest>

// Checks TJPEGImage::Decode in two ways: intact pictures are compared pixel by pixel with what
// Qt's own reader makes of the same bytes, and altered copies of one picture must raise
// EInvalidGraphic. The pictures are read from the source tree, whose path comes from
// PELLAMOR_SOURCE_DIR.
class JpegTest : public QObject {
    Q_OBJECT
    static QByteArray asset(const char* name) {
        QFile file(qEnvironmentVariable("PELLAMOR_SOURCE_DIR") + "/assets/pictures/" + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void decodesThePicturesAtTheirSizes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::newRow("exit button") << "exit.jpg" << QSize(16, 16);
        QTest::newRow("about picture") << "about.jpg" << QSize(256, 256);
    }
    void decodesThePicturesAtTheirSizes() {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        const QByteArray data = asset(qPrintable(name));
        const QImage image = TJPEGImage::Decode(data);
        QCOMPARE(image.size(), size);
        // Same pixels as an independent decoder gives, within JPEG's rounding.
        const QImage reference = QImage::fromData(data, "JPG").convertToFormat(QImage::Format_RGB32);
        // A picture Qt cannot read gives a null image of size 0 × 0, which stops the test here
        // before the loop reads pixels that do not exist.
        QCOMPARE(reference.size(), size);
        // Largest difference in any one channel over the whole picture: a red of 120 against 118
        // gives 2 and passes, 117 gives 3 and fails.
        int worst = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb a = image.pixel(x, y), b = reference.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
    }

    void damagedDataRaisesAnErrorInsteadOfCrashing_data() {
        QTest::addColumn<QByteArray>("data");
        const QByteArray good = asset("about.jpg");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not a JPEG") << QByteArray("GIF89a not at all a jpeg");
        QTest::newRow("header only") << good.left(20);
        QByteArray scrambled = good;
        // Starts at 2 to keep the start-of-image marker, so the data still opens like a JPEG and
        // the decoder has to fail further in.
        for (int i = 2; i < 200; ++i)
            scrambled[i] = char(0xFF);
        QTest::newRow("scrambled header") << scrambled;
        // The frame header's height and width, just after its marker, length
        // and precision, announcing 65 000 × 65 000 pixels.
        QByteArray huge = good;
        const qsizetype frame = huge.indexOf(QByteArray("\xFF\xC0", 2));
        // indexOf gives -1 when the marker is absent, and writing at offsets from that would
        // damage the wrong bytes.
        QVERIFY(frame > 0);
        // Marker (2 bytes), length (2) and precision (1) put the height at offset 5 and the width
        // at 7. Both are stored high byte first: 0xFDE8 is 253 × 256 + 232 = 65 000.
        for (int i : {5, 7}) {
            huge[frame + i] = char(0xFD);
            huge[frame + i + 1] = char(0xE8);
        }
        QTest::newRow("a size far beyond any picture") << huge;
    }
    void damagedDataRaisesAnErrorInsteadOfCrashing() {
        QFETCH(QByteArray, data);
        // Fails if nothing is thrown, and also if the exception is of another type.
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, TJPEGImage::Decode(data));
    }
};

QTEST_GUILESS_MAIN(JpegTest)
#include "jpeg_test.moc"
