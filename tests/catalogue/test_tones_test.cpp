// The test catalogue is only useful if each track can be told from its sound: track n must
// be a clean tone at 220 · 2^((n − 1)/12) Hz, with nothing that could pass for a neighbour.

#include "Mp3Reader.h"
#include "Mp3Frames.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace {

double toneFrequency(int number) {
    return 220.0 * std::pow(2.0, (number - 1) / 12.0);
}

// Hann-windowed DFT magnitude at one frequency over the steady middle of the tone. The
// complex exponential is stepped by rotation: one multiply a sample instead of two trig calls.
double magnitudeAt(const std::vector<float>& samples, double rate, double frequency) {
    const std::size_t n = samples.size();
    const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi * frequency / rate);
    const std::complex<double> windowStep = std::polar(1.0, 2.0 * std::numbers::pi / double(n - 1));
    std::complex<double> turn = 1.0, windowTurn = 1.0, sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        sum += double(samples[i]) * (0.5 - 0.5 * windowTurn.real()) * turn;
        turn *= step;
        windowTurn *= windowStep;
    }
    return std::abs(sum) / double(n);
}

std::vector<float> steadyPart(const std::vector<float>& samples) {
    // The encoder's delay and the fades lie in the first and last tenths.
    const std::size_t margin = samples.size() / 10;
    return {samples.begin() + qsizetype(margin), samples.end() - qsizetype(margin)};
}

} // namespace

class TestTonesTest : public QObject {
    Q_OBJECT

private slots:
    void trackIsItsOwnTone_data() {
        QTest::addColumn<int>("number");
        for (int n = 1; n <= 39; ++n)
            QTest::addRow("Top%d", n) << n;
    }
    void trackIsItsOwnTone() {
        QFETCH(int, number);
        const QByteArray mp3 =
            readWholeFile(sourcePath(QStringLiteral("assets/test-tracks/Top%1.mp3").arg(number)));
        std::vector<float> decoded;
        int rate = 0;
        int channels = 0;
        QVERIFY2(Mp3Reader::decodeAll(mp3.constData(), size_t(mp3.size()), decoded, rate, channels),
                 "the tone does not decode");
        QCOMPARE(rate, 22050);
        QCOMPARE(channels, 1);
        const double seconds = double(decoded.size()) / double(rate);
        QVERIFY2(std::abs(seconds - 1.2) < 0.06, qPrintable(QString::number(seconds) + " s"));
        float peak = 0;
        for (float sample : decoded)
            peak = std::max(peak, std::abs(sample));
        const double peakDb = 20.0 * std::log10(peak);
        QVERIFY2(std::abs(peakDb + 12.0) < 1.0, qPrintable(QString::number(peakDb) + " dBFS"));

        // The strongest frequency, searched a quarter tone either side in 0.05 % steps.
        const std::vector<float> steady = steadyPart(decoded);
        const double expected = toneFrequency(number);
        double best = 0, bestMagnitude = 0;
        for (double f = expected * 0.985; f <= expected * 1.015; f *= 1.0005) {
            const double magnitude = magnitudeAt(steady, double(rate), f);
            if (magnitude > bestMagnitude) {
                best = f;
                bestMagnitude = magnitude;
            }
        }
        // Then to the top of the peak, which lies within one step of the best point.
        double low = best / 1.0005, high = best * 1.0005;
        for (int i = 0; i < 30; ++i) {
            const double a = low + (high - low) / 3, b = high - (high - low) / 3;
            if (magnitudeAt(steady, double(rate), a) < magnitudeAt(steady, double(rate), b))
                low = a;
            else
                high = b;
        }
        best = (low + high) / 2;
        bestMagnitude = magnitudeAt(steady, double(rate), best);
        QVERIFY2(std::abs(best / expected - 1.0) < 0.003,
                 qPrintable(QStringLiteral("peak at %1 Hz, not %2 Hz").arg(best).arg(expected)));

        // Nothing else in it: a Hann-windowed sine of amplitude A shows A / 4, so the tone's
        // own power (4m)² / 2 must be nearly all of the signal's.
        double power = 0;
        for (float sample : steady)
            power += double(sample) * sample;
        power /= double(steady.size());
        const double tonePower = std::pow(4.0 * bestMagnitude, 2) / 2.0;
        QVERIFY2(
            tonePower >= 0.97 * power,
            qPrintable(
                QStringLiteral("the tone is only %1 % of the sound").arg(100 * tonePower / power)));

        // Every other track's frequency must be far below this one (at least 40 dB).
        for (int other = 1; other <= 39; ++other) {
            if (other == number)
                continue;
            const double ratio =
                magnitudeAt(steady, double(rate), toneFrequency(other)) / bestMagnitude;
            QVERIFY2(ratio < 0.01, qPrintable(QStringLiteral("Top%1 also sounds like Top%2 (%3 dB)")
                                                  .arg(number)
                                                  .arg(other)
                                                  .arg(20.0 * std::log10(ratio))));
        }
    }
};

QTEST_GUILESS_MAIN(TestTonesTest)
#include "test_tones_test.moc"
