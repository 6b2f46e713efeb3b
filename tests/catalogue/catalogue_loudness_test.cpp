// Every real track as a listener gets it: decoded by libmpg123, measured by libebur128.

#include "Mp3Reader.h"
#include "Mp3Frames.h"

#include <QTest>

#include <ebur128.h>

#include <cmath>

// Decodes each track in full, checks its rate, channel count and length, then meters the samples
// for integrated loudness and true peak. The rate and channel checks come first because the
// duration and the meter's single channel both rest on them.
class CatalogueLoudnessTest : public QObject {
    Q_OBJECT

private slots:
    void decodedTrackMeetsTheLoudnessTarget_data() {
        QTest::addColumn<int>("number");
        for (int n = 1; n <= 39; ++n)
            QTest::addRow("Top%d", n) << n;
    }
    void decodedTrackMeetsTheLoudnessTarget() {
        QFETCH(int, number);
        const QByteArray mp3 =
            readWholeFile(sourcePath(QStringLiteral("assets/tracks/Top%1.mp3").arg(number)));
        std::vector<float> samples;
        int rate = 0;
        int channels = 0;
        QVERIFY2(Mp3Reader::decodeAll(mp3.constData(), size_t(mp3.size()), samples, rate, channels),
                 "the track does not decode");
        QCOMPARE(rate, 22050);
        QCOMPARE(channels, 1);

        const double seconds = double(samples.size()) / double(rate);
        QVERIFY2(seconds >= 61 && seconds <= 240, qPrintable(QString::number(seconds) + " s"));

        ebur128_state* meter = ebur128_init(1, rate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
        QVERIFY(meter);
        ebur128_add_frames_float(meter, samples.data(), samples.size());
        double integrated = 0, peak = 0;
        const bool measured = ebur128_loudness_global(meter, &integrated) == EBUR128_SUCCESS &&
                              ebur128_true_peak(meter, 0, &peak) == EBUR128_SUCCESS;
        // Freed before the checks below, since a failing QVERIFY returns from the function at once
        // and would leak the meter.
        ebur128_destroy(&meter);
        QVERIFY(measured);
        // The peak comes as a linear amplitude, so 1.0 is 0 dBTP and about 0.891 is the -1 limit.
        const double truePeakDb = 20.0 * std::log10(peak);
        // Accepts -17 to -15 LUFS: -15.2 is 0.8 off and passes.
        QVERIFY2(std::abs(integrated + 16.0) <= 1.0,
                 qPrintable(QStringLiteral("%1 LUFS").arg(integrated)));
        QVERIFY2(truePeakDb <= -1.0, qPrintable(QStringLiteral("%1 dBTP").arg(truePeakDb)));
    }
};

QTEST_GUILESS_MAIN(CatalogueLoudnessTest)
#include "catalogue_loudness_test.moc"
