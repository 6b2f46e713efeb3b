// The ramps that a pause and a resume put on the sound, and the store of what was last written
// to a stream that they are made from.

#include "Ramp.h"
#include "WrittenTail.h"

#include <QTest>

#include <cmath>
#include <cstdlib>
#include <numeric>
#include <vector>

class MediaRampTest : public QObject {
    Q_OBJECT

private slots:
    // A raised cosine over `frames` frames of a full-level signal: it starts (or ends) within a
    // step of full level, never moves the wrong way, and no step is larger than its steepest
    // (pi / 2 per ramp, over `frames`); every channel alike, and the silence after it is silent.
    void rampsAreSmoothAndEndWhereTheySay_data() {
        QTest::addColumn<bool>("down");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("channels");
        QTest::newRow("down, 5 ms at 22 050 Hz, mono") << true << 110 << 1;
        QTest::newRow("down, stereo") << true << 110 << 2;
        QTest::newRow("up, 5 ms at 22 050 Hz, mono") << false << 110 << 1;
        QTest::newRow("up, one frame") << false << 1 << 1;
    }
    void rampsAreSmoothAndEndWhereTheySay() {
        QFETCH(bool, down);
        QFETCH(int, frames);
        QFETCH(int, channels);
        constexpr int kLevel = 20000;
        constexpr int kSilence = 7;
        std::vector<int16_t> samples(static_cast<size_t>((frames + kSilence) * channels), kLevel);
        if (down) {
            Ramp::down(samples.data(), frames, channels, kSilence);
        } else {
            Ramp::up(samples.data(), frames, channels);
        }
        const double steepest = kLevel * std::acos(-1.0) / 2 / frames;
        int previous = down ? kLevel : 0;
        for (int i = 0; i < frames; ++i) {
            const int value = samples[static_cast<size_t>(i * channels)];
            for (int c = 1; c < channels; ++c) {
                QCOMPARE(samples[static_cast<size_t>(i * channels + c)], value);
            }
            QVERIFY2(down ? value <= previous : value >= previous, qPrintable(QString::number(i)));
            QVERIFY2(std::abs(value - previous) <= steepest + 1, qPrintable(QString::number(i)));
            previous = value;
        }
        QVERIFY(std::abs(previous - (down ? 0 : kLevel)) <= steepest + 1);
        for (int i = frames * channels; i < (frames + kSilence) * channels; ++i) {
            QCOMPARE(samples[static_cast<size_t>(i)], int16_t(down ? 0 : kLevel));
        }
    }

    // The tail keeps the newest samples, across the end of its store and past its capacity.
    void theTailKeepsTheNewestSamples() {
        WrittenTail tail(10);
        std::vector<int16_t> written(25);
        std::iota(written.begin(), written.end(), int16_t{1});
        tail.append(written.data(), 4);
        QCOMPARE(tail.size(), 4);
        tail.append(written.data() + 4, 9); // wraps
        QCOMPARE(tail.size(), 10);
        std::vector<int16_t> last(10);
        tail.copyLast(10, last.data());
        QCOMPARE(last, std::vector<int16_t>(written.begin() + 3, written.begin() + 13));
        tail.append(written.data() + 13, 12); // more than it holds at once
        tail.copyLast(3, last.data());
        QCOMPARE(std::vector<int16_t>(last.begin(), last.begin() + 3),
                 std::vector<int16_t>(written.end() - 3, written.end()));
        tail.dropLast(2);
        tail.append(written.data(), 1);
        tail.copyLast(2, last.data());
        QCOMPARE(last[0], int16_t(23));
        QCOMPARE(last[1], int16_t(1));
        tail.dropLast(100);
        QCOMPARE(tail.size(), 0);
    }
};

QTEST_GUILESS_MAIN(MediaRampTest)
#include "media_ramp_test.moc"
