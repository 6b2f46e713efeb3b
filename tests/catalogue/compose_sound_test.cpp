// The composer's drum voices, its peak meter and its peak shaping, measured on the sound they
// make.

#include "ArtistStyle.h"
#include "Drums.h"
#include "Mastering.h"
#include "TruePeak.h"

#include <QTest>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double twoPi = 2.0 * std::numbers::pi;

Samples hit(Drum drum, double velocity, double seconds = 3.0, double tune = 1.0,
            const DrumKit& kit = DrumKit{}) {
    Samples bus(std::size_t(seconds * sampleRate), 0.0f);
    renderDrum(drum, kit, 0.0, velocity, 42, bus, tune);
    return bus;
}

double rms(const Samples& samples, std::size_t from, std::size_t count) {
    double sum = 0;
    for (std::size_t i = from; i < from + count && i < samples.size(); ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(count));
}

double db(double value) {
    return 20.0 * std::log10(std::max(value, 1e-12));
}

// Energy of the samples in a narrow band around hz (a single-bin DFT over the range).
double energyAt(const Samples& samples, std::size_t from, std::size_t count, double hz) {
    double re = 0, im = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double w = 0.5 - 0.5 * std::cos(twoPi * double(i) / double(count));
        re += samples[from + i] * w * std::cos(twoPi * hz * double(i) / sampleRate);
        im += samples[from + i] * w * std::sin(twoPi * hz * double(i) / sampleRate);
    }
    return re * re + im * im;
}

// How often the sound crosses zero per second over a range: its rough pitch or brightness.
double crossingsPerSecond(const Samples& samples, std::size_t from, std::size_t count) {
    int crossings = 0;
    for (std::size_t i = from + 1; i < from + count; ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    return crossings * double(sampleRate) / double(count);
}

// Where the energy of a hit's first 93 ms sits, in hertz: the centroid of its spectrum
// (sampled every 100 Hz from 100 Hz to 10.5 kHz).
double spectralCentre(const Samples& sound) {
    double weighted = 0, total = 0;
    for (double hz = 100; hz <= 10500; hz += 100) {
        const double energy = energyAt(sound, 0, 2048, hz);
        weighted += energy * hz;
        total += energy;
    }
    return weighted / total;
}

// Seconds from the start until the hit's 10 ms RMS is 40 dB below its loudest.
double ringSeconds(const Samples& sound) {
    const std::size_t step = sampleRate / 100;
    double loudest = 0;
    for (std::size_t at = 0; at + step <= sound.size(); at += step)
        loudest = std::max(loudest, rms(sound, at, step));
    std::size_t last = 0;
    for (std::size_t at = 0; at + step <= sound.size(); at += step)
        if (db(rms(sound, at, step)) > db(loudest) - 40.0)
            last = at + step;
    return double(last) / sampleRate;
}

// A 20 ms raised-cosine fade at either end: a sine switched on hard rings past its own
// amplitude in any band-limited reconstruction.
double faded(std::size_t i, std::size_t size) {
    const double fade = 0.02 * sampleRate;
    const double edge = double(std::min(i, size - 1 - i));
    return edge >= fade ? 1.0 : 0.5 - 0.5 * std::cos(std::numbers::pi * edge / fade);
}

} // namespace

Q_DECLARE_METATYPE(Drum)

class ComposeSoundTest : public QObject {
    Q_OBJECT

private slots:
    // Every drum rises within a few milliseconds, decays without ever swelling back up
    // (20 ms steps of RMS; beating partials may wobble by a decibel or two), and is 50 dB
    // down or more before it ends: no gated blocks of noise.
    void drumsRiseAndDecayWithoutAHardEdge_data() {
        QTest::addColumn<Drum>("drum");
        QTest::newRow("kick") << Drum::kick;
        QTest::newRow("snare") << Drum::snare;
        QTest::newRow("clap") << Drum::clap;
        QTest::newRow("closed hat") << Drum::closedHat;
        QTest::newRow("open hat") << Drum::openHat;
        QTest::newRow("tom") << Drum::tom;
        QTest::newRow("crash") << Drum::crash;
        QTest::newRow("ride") << Drum::ride;
    }
    void drumsRiseAndDecayWithoutAHardEdge() {
        QFETCH(Drum, drum);
        const Samples sound = hit(drum, 1.0, 8.0);
        const std::size_t step = sampleRate / 50;
        std::size_t last = 0;
        for (std::size_t i = 0; i < sound.size(); ++i)
            if (sound[i] != 0.0f)
                last = i;
        QVERIFY2(last > step && last + step < sound.size(), "the hit is silent or cut by the test");
        double loudest = 0;
        std::size_t loudestAt = 0;
        for (std::size_t at = 0; at + step <= last; at += step)
            if (rms(sound, at, step) > loudest) {
                loudest = rms(sound, at, step);
                loudestAt = at;
            }
        QVERIFY2(loudestAt <= 2 * step,
                 qPrintable(QStringLiteral("loudest at %1 ms").arg(loudestAt * 1000 / sampleRate)));
        QVERIFY2(std::abs(sound[0]) < 0.01 * loudest, "starts with a step");
        // From 60 ms on, each 20 ms is no louder than the 20 ms before it (by more than 2 dB).
        double previous = rms(sound, 3 * step, step);
        for (std::size_t at = 4 * step; at + step <= last; at += step) {
            const double now = rms(sound, at, step);
            QVERIFY2(db(now) <= db(previous) + 2.0,
                     qPrintable(QStringLiteral("swells at %1 ms").arg(at * 1000 / sampleRate)));
            previous = now;
        }
        const double tail = rms(sound, last + 1 - step, step);
        QVERIFY2(db(tail) <= db(loudest) - 50.0,
                 qPrintable(QStringLiteral("ends only %1 dB down").arg(db(loudest) - db(tail))));
    }

    // A snare is a drum and not only noise: a pitched body at the kit's tuning under the
    // wires, which are brighter than the body.
    void snareHasAPitchedBodyUnderItsWires() {
        const Samples sound = hit(Drum::snare, 1.0);
        const DrumKit kit;
        const std::size_t count = 2048;
        const double body = energyAt(sound, 0, count, kit.snareToneHz);
        const double beside = energyAt(sound, 0, count, kit.snareToneHz * 0.55);
        QVERIFY2(body > 10 * beside,
                 qPrintable(QStringLiteral("body %1, beside %2").arg(body).arg(beside)));
        QVERIFY(energyAt(sound, 0, count, 5000) > 0);
        QVERIFY(crossingsPerSecond(sound, 0, count) > 3 * kit.snareToneHz);
    }

    // The kick's pitch falls from its start to the kit's end pitch.
    void kickPitchDrops() {
        const Samples sound = hit(Drum::kick, 1.0);
        const DrumKit kit;
        const double early = crossingsPerSecond(sound, 0, sampleRate / 50) / 2.0;
        const double late = crossingsPerSecond(sound, sampleRate / 10, sampleRate / 10) / 2.0;
        QVERIFY2(early > 1.5 * late,
                 qPrintable(QStringLiteral("%1 Hz, then %2 Hz").arg(early).arg(late)));
        QVERIFY(std::abs(late - kit.kickEndHz) < 0.25 * kit.kickEndHz);
    }

    // A kick is a drum, not a drone: with every artist's kit, drawn as long as a track may
    // draw it (a fifth longer), each hit falls 20 dB (10 ms RMS) within 150 ms.
    void kicksFallTwentyDecibelsWithin150Ms() {
        const std::size_t step = sampleRate / 100;
        for (int a = 0; a < 10; ++a) {
            DrumKit kit = artistStyle(a).kit;
            kit.kickDecaySeconds *= 1.2;
            for (double velocity : {0.5, 1.0, 1.2}) {
                const Samples sound = hit(Drum::kick, velocity, 1.0, 1.0, kit);
                double loudest = 0;
                std::size_t loudestAt = 0, fallen = sound.size();
                for (std::size_t at = 0; at + step <= sound.size(); at += step)
                    if (rms(sound, at, step) > loudest) {
                        loudest = rms(sound, at, step);
                        loudestAt = at;
                    }
                for (std::size_t at = loudestAt; at + step <= sound.size(); at += step)
                    if (db(rms(sound, at, step)) <= db(loudest) - 20.0) {
                        fallen = at;
                        break;
                    }
                const double ms = 1000.0 * double(fallen) / sampleRate;
                QVERIFY2(ms <= 150.0, qPrintable(QStringLiteral("artist %1, velocity %2: 20 dB "
                                                                "down after %3 ms")
                                                     .arg(a)
                                                     .arg(velocity)
                                                     .arg(ms)));
            }
        }
    }

    // Velocity is dynamics: a soft hit is quieter, and for the cymbals and snare also darker
    // and shorter, than a hard one.
    void softHitsAreQuieterDarkerAndShorter_data() {
        QTest::addColumn<Drum>("drum");
        QTest::newRow("snare") << Drum::snare;
        QTest::newRow("closed hat") << Drum::closedHat;
        QTest::newRow("crash") << Drum::crash;
    }
    void softHitsAreQuieterDarkerAndShorter() {
        QFETCH(Drum, drum);
        const Samples soft = hit(drum, 0.35, 8.0), hard = hit(drum, 1.0, 8.0);
        const std::size_t early = sampleRate / 50;
        QVERIFY(db(rms(hard, 0, early)) - db(rms(soft, 0, early)) > 6.0);
        const auto lastAudible = [](const Samples& sound, double level) {
            std::size_t last = 0;
            for (std::size_t i = 0; i < sound.size(); ++i)
                if (std::abs(sound[i]) > level)
                    last = i;
            return last;
        };
        QVERIFY(lastAudible(soft, 1e-4) < lastAudible(hard, 1e-4));
    }

    // Toms are tuned by the fill: a higher tune, a higher drum.
    void tomsFollowTheirTuning() {
        const double high = crossingsPerSecond(hit(Drum::tom, 1.0, 1.0, 1.5), 2000, 4000);
        const double low = crossingsPerSecond(hit(Drum::tom, 1.0, 1.0, 0.8), 2000, 4000);
        QVERIFY2(high > 1.5 * low, qPrintable(QStringLiteral("%1 and %2").arg(high).arg(low)));
    }

    // Each artist plays a kit of its own: no two artists' snares, nor their hats, are alike
    // in both colour (where their spectrum centres) and length (to 40 dB down).
    void everyArtistsKitSoundsItsOwn_data() {
        QTest::addColumn<Drum>("drum");
        QTest::newRow("snare") << Drum::snare;
        QTest::newRow("closed hat") << Drum::closedHat;
        QTest::newRow("open hat") << Drum::openHat;
    }
    void everyArtistsKitSoundsItsOwn() {
        QFETCH(Drum, drum);
        constexpr int artists = 10;
        double colour[artists], length[artists];
        for (int a = 0; a < artists; ++a) {
            const Samples sound = hit(drum, 1.0, 3.0, 1.0, artistStyle(a).kit);
            colour[a] = spectralCentre(sound);
            length[a] = ringSeconds(sound);
            qInfo("artist %d: centred at %.0f Hz, %.3f s", a, colour[a], length[a]);
        }
        for (int a = 0; a < artists; ++a)
            for (int b = a + 1; b < artists; ++b) {
                const bool otherColour = std::abs(std::log(colour[a] / colour[b])) > std::log(1.15);
                const bool otherLength = std::abs(std::log(length[a] / length[b])) > std::log(1.25);
                QVERIFY2(otherColour || otherLength,
                         qPrintable(QStringLiteral("artists %1 and %2: centred at %3 and %4 Hz, "
                                                   "%5 and %6 s")
                                        .arg(a)
                                        .arg(b)
                                        .arg(colour[a])
                                        .arg(colour[b])
                                        .arg(length[a])
                                        .arg(length[b])));
            }
    }

    // Peaks between the samples: a sine's samples can all miss its crest, by up to 3 dB
    // at a quarter of the rate; the eightfold measure finds the crest within 0.1 dB.
    void oversampledPeakFindsTheCrestBetweenSamples_data() {
        QTest::addColumn<double>("hz");
        QTest::addColumn<double>("phase");
        QTest::addColumn<double>("amplitude");
        QTest::newRow("rate/4, crest between samples")
            << sampleRate / 4.0 << 0.25 * std::numbers::pi << 0.9;
        QTest::newRow("5 kHz") << 5000.0 << 0.3 << 0.5;
        QTest::newRow("7.9 kHz") << 7900.0 << 1.1 << 0.7;
        QTest::newRow("997 Hz") << 997.0 << 0.0 << 0.25;
    }
    void oversampledPeakFindsTheCrestBetweenSamples() {
        QFETCH(double, hz);
        QFETCH(double, phase);
        QFETCH(double, amplitude);
        Samples sine(sampleRate / 2);
        for (std::size_t i = 0; i < sine.size(); ++i)
            sine[i] = float(amplitude * faded(i, sine.size()) *
                            std::sin(twoPi * hz * double(i) / sampleRate + phase));
        const double measured = oversampledPeakDb(sine);
        QVERIFY2(std::abs(measured - db(amplitude)) < 0.1,
                 qPrintable(QStringLiteral("%1 dB for %2 dB").arg(measured).arg(db(amplitude))));
    }
    void oversampledPeakOfAQuarterRateSineBeatsItsSamples() {
        Samples sine(4096);
        for (std::size_t i = 0; i < sine.size(); ++i)
            sine[i] = float(faded(i, sine.size()) *
                            std::sin(std::numbers::pi * double(i) / 2.0 + std::numbers::pi / 4.0));
        double samplePeak = 0;
        for (float s : sine)
            samplePeak = std::max(samplePeak, double(std::abs(s)));
        QVERIFY(db(samplePeak) < -2.9);
        QVERIFY(oversampledPeakDb(sine) > -0.1);
        QCOMPARE(oversampledPeak(Samples(1000, 0.0f)), 0.0);
    }

    // Hits over the ceiling come down to it and keep their order: the loudest keeps its
    // margin over the next (a plain limiter presses both flat against the ceiling), and a
    // hit well under the ceiling is left as it was.
    void shapedPeaksKeepTheLoudestHitsApart() {
        const std::vector<double> levelsDb = {2.0, 1.6, 0.2, -0.6, -1.5, -3.0, -9.0};
        const std::size_t spacing = sampleRate / 2, length = sampleRate / 5;
        Samples hits(spacing * levelsDb.size());
        for (std::size_t h = 0; h < levelsDb.size(); ++h)
            for (std::size_t i = 0; i < length; ++i) {
                const double t = double(i) / sampleRate;
                hits[h * spacing + i] =
                    float(std::pow(10.0, levelsDb[h] / 20.0) * std::min(1.0, t / 0.001) *
                          std::exp(-t / 0.04) * std::sin(twoPi * 100.0 * t));
            }
        const double ceiling = 1.0;
        const Samples shaped =
            limitPeaks(shapePeaks(hits, ceiling, defaultAccentMarginDb), ceiling);
        std::vector<double> before, after;
        for (std::size_t h = 0; h < levelsDb.size(); ++h) {
            double in = 0, out = 0;
            for (std::size_t i = h * spacing; i < (h + 1) * spacing; ++i) {
                in = std::max(in, double(std::abs(hits[i])));
                out = std::max(out, double(std::abs(shaped[i])));
            }
            before.push_back(db(in));
            after.push_back(db(out));
            QVERIFY2(out <= ceiling * 1.0001,
                     qPrintable(QStringLiteral("hit %1 at %2 dB").arg(h).arg(db(out))));
            if (h > 0)
                QVERIFY2(after[h] < after[h - 1],
                         qPrintable(QStringLiteral("hit %1 at %2 dB, hit %3 at %4 dB")
                                        .arg(h - 1)
                                        .arg(after[h - 1])
                                        .arg(h)
                                        .arg(after[h])));
        }
        QVERIFY2(after[0] > -0.05, qPrintable(QStringLiteral("loudest at %1 dB").arg(after[0])));
        const double margin = after[0] - after[1];
        QVERIFY2(std::abs(margin - (before[0] - before[1])) < 0.05,
                 qPrintable(QStringLiteral("loudest two %1 dB apart").arg(margin)));
        QVERIFY2(after[1] - after[2] > 0.3,
                 qPrintable(QStringLiteral("next two %1 dB apart").arg(after[1] - after[2])));
        QVERIFY2(std::abs(after.back() - before.back()) < 0.01,
                 qPrintable(QStringLiteral("quiet hit moved from %1 to %2 dB")
                                .arg(before.back())
                                .arg(after.back())));
    }
};

QTEST_GUILESS_MAIN(ComposeSoundTest)
#include "compose_sound_test.moc"
