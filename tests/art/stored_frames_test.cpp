/*
 * Checks the 45 stored dance frames against one fixed layout: a 40-byte header, 256 colour entries
 * of four bytes, then 225 rows of 252 bytes, bottom row first. Each test slot reads the frames
 * anew through frameFile() and shares no state with the others, so their order doesn't matter.
 * Header and colour table are read at fixed offsets, the picture mostly through frameIndexAt().
 */
#include "art_files.h"

#include <QSet>

using namespace art;

class StoredFramesTest : public QObject {
    Q_OBJECT

private slots:
    void headerField_data();
    void headerField();
    void colourTable();
    void pixels();
    void figureKeepsClearOfTheEdges();
    void allFramesDiffer();
};

// Each row names a header field by offset and byte count; headerField() runs once for it and goes
// through the frames.
void StoredFramesTest::headerField_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("size");
    QTest::addColumn<uint>("expected");
    QTest::newRow("header size") << 0 << 4 << 40u;
    QTest::newRow("width") << 4 << 4 << 250u;
    QTest::newRow("height, positive: bottom-up") << 8 << 4 << 225u;
    QTest::newRow("planes") << 12 << 2 << 1u;
    QTest::newRow("bits per pixel") << 14 << 2 << 8u;
    QTest::newRow("compression BI_RGB") << 16 << 4 << 0u;
    // 252 bytes a row * 225 rows = 56700.
    QTest::newRow("image size") << 20 << 4 << 56700u;
    QTest::newRow("pixels per metre, x") << 24 << 4 << 3780u;
    QTest::newRow("pixels per metre, y") << 28 << 4 << 3780u;
    QTest::newRow("colours used") << 32 << 4 << 256u;
    QTest::newRow("important colours") << 36 << 4 << 0u;
}

void StoredFramesTest::headerField() {
    QFETCH(int, offset);
    QFETCH(int, size);
    QFETCH(uint, expected);
    for (int n = 1; n <= frameCount; ++n) {
        const QByteArray frame = frameFile(n);
        // 40 + 1024 + 56700 = 57764; checked first, so the read below stays inside the data.
        QCOMPARE(frame.size(), 57764);
        QVERIFY2(le(frame, offset, size) == expected, qPrintable(QString("frame %1").arg(n)));
    }
}

void StoredFramesTest::colourTable() {
    for (int n = 1; n <= frameCount; ++n) {
        const QByteArray frame = frameFile(n);
        for (int i = 0; i < 256; ++i) {
            const qsizetype at = 40 + i * 4;
            const int blue = static_cast<std::uint8_t>(frame[at]);
            const int green = static_cast<std::uint8_t>(frame[at + 1]);
            const int redLevel = static_cast<std::uint8_t>(frame[at + 2]);
            const int reserved = static_cast<std::uint8_t>(frame[at + 3]);
            // Index 1 expects (255, 0, 0) and 2 expects (255, 255, 255); 0 and the unused 3 to 255
            // expect black.
            const int expectedRed = i == red || i == white ? 255 : 0;
            const int expectedGreenBlue = i == white ? 255 : 0;
            const QString where = QString("frame %1, entry %2").arg(n).arg(i);
            QVERIFY2(redLevel == expectedRed && green == expectedGreenBlue &&
                         blue == expectedGreenBlue,
                     qPrintable(where));
            QVERIFY2(reserved == 255, qPrintable(where));
        }
    }
}

// Only the three colours, padding bytes zero, and a figure with both its colours.
void StoredFramesTest::pixels() {
    for (int n = 1; n <= frameCount; ++n) {
        const QByteArray frame = frameFile(n);
        QSet<int> used;
        for (int y = 0; y < frameHeight; ++y) {
            for (int x = 0; x < frameWidth; ++x)
                used.insert(frameIndexAt(frame, x, y));
            // Here y counts rows as stored, not from the top. Row 0 ends at 1064 + 250 = 1314, and
            // bytes 1314 and 1315 pad it to a multiple of four.
            const qsizetype rowEnd = framePixelsOffset + y * frameRowBytes + frameWidth;
            QVERIFY2(frame[rowEnd] == 0 && frame[rowEnd + 1] == 0,
                     qPrintable(QString("frame %1, row padding %2").arg(n).arg(y)));
        }
        // Equality works both ways: a stray index fails, and so does a frame lacking one of the
        // three.
        QCOMPARE(used, (QSet<int>{black, red, white}));
    }
}

// The window shows 249 columns: the last one, and a margin inside them, hold background.
void StoredFramesTest::figureKeepsClearOfTheEdges() {
    constexpr int margin = 4;
    constexpr int visibleWidth = frameWidth - 1;
    for (int n = 1; n <= frameCount; ++n) {
        const QByteArray frame = frameFile(n);
        for (int y = 0; y < frameHeight; ++y)
            for (int x = 0; x < frameWidth; ++x) {
                // Columns 0 to 3 and 245 to 249, and rows 0 to 3 and 221 to 224, must be red.
                const bool edge = x < margin || x >= visibleWidth - margin || y < margin ||
                                  y >= frameHeight - margin;
                if (edge && frameIndexAt(frame, x, y) != red)
                    QFAIL(qPrintable(QString("frame %1 draws at %2,%3").arg(n).arg(x).arg(y)));
            }
    }
}

void StoredFramesTest::allFramesDiffer() {
    QSet<QByteArray> distinct;
    for (int n = 1; n <= frameCount; ++n)
        distinct.insert(frameFile(n).mid(framePixelsOffset));
    QCOMPARE(distinct.size(), frameCount);
}

QTEST_GUILESS_MAIN(StoredFramesTest)
#include "stored_frames_test.moc"
