// The catalogue is rebuilt from source, so the same source must always give the same bytes.

#include "Mastering.h"
#include "Mp3Encoder.h"
#include "Mp3Frames.h"
#include "TestTone.h"
#include "TrackComposer.h"

#include <QTest>

namespace {

QByteArray asBytes(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

QByteArray excerptMp3(int trackNumber, double seconds) {
    return asBytes(
        masterTrack(renderTrackMix(trackNumber, seconds), streamFormOf(trackNumber)).mp3);
}

} // namespace

class ComposeDeterminismTest : public QObject {
    Q_OBJECT

private slots:
    void excerptRendersToTheSameBytesTwice_data() {
        QTest::addColumn<int>("number");
        QTest::newRow("constant bit rate, Top7") << 7;
        QTest::newRow("variable bit rate, Top19") << 19;
        QTest::newRow("swung and sampled strings, Top14") << 14;
    }
    void excerptRendersToTheSameBytesTwice() {
        QFETCH(int, number);
        const QByteArray first = excerptMp3(number, 6.0);
        const QByteArray second = excerptMp3(number, 6.0);
        QVERIFY(first.size() > 20000);
        QVERIFY2(first == second, "two renderings of the same excerpt differ");
        const ExpectedStream form = number == 19 ? ExpectedStream::variableWithoutHeaderFrame
                                                 : ExpectedStream::constant64WithInfoFrame;
        const QString error = streamFormatError(first, form);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // Different tracks come from different seeds and styles: the same bytes would mean the
    // seed is being ignored.
    void differentTracksDiffer() { QVERIFY(renderTrackMix(1, 4.0) != renderTrackMix(2, 4.0)); }

    // The committed test tones are exactly what this source writes.
    void committedTestTonesMatchTheSource() {
        for (int n = 1; n <= 39; ++n) {
            const QByteArray committed =
                readWholeFile(sourcePath(QStringLiteral("assets/test-tracks/Top%1.mp3").arg(n)));
            const QByteArray rendered = asBytes(
                encodeMp3(renderTestTone(n), n == 19 ? StreamForm::variableWithoutHeaderFrame
                                                     : StreamForm::constantWithInfoFrame));
            QVERIFY2(committed == rendered, qPrintable(QStringLiteral("Top%1 differs").arg(n)));
        }
    }
};

QTEST_GUILESS_MAIN(ComposeDeterminismTest)
#include "compose_determinism_test.moc"
