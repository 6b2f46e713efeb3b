// What the media player actually sends to the sound output at each volume, captured with SDL's
// disk driver (one raw file per opened device) and compared with the track decoded directly.

#include "AudioOutput.h"
#include "Mp3Decoder.h"
#include "TMediaPlayer.h"
#include "test_tracks.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

namespace {

constexpr int kTrackTimeoutMs = 5000;

double energyOf(const int16_t* samples, qsizetype count) {
    double sum = 0.0;
    for (qsizetype i = 0; i < count; ++i) {
        sum += double(samples[i]) * samples[i];
    }
    return sum;
}

// The track as libmpg123 decodes it, the reference for full volume.
double decodedEnergyOf(const QString& path) {
    Mp3Decoder decoder(path);
    std::vector<int16_t> chunk(4096);
    double energy = 0.0;
    while (const int count = decoder.read(chunk.data(), int(chunk.size()))) {
        energy += energyOf(chunk.data(), count);
    }
    return energy;
}

// Silence before and after the track adds nothing, so this is the track's energy as played.
double capturedEnergyOf(const QString& path) {
    AudioOutput::waitForClosedDevices(); // the disk driver completes its file when it closes
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1.0;
    }
    const QByteArray raw = file.readAll();
    return energyOf(reinterpret_cast<const int16_t*>(raw.constData()), raw.size() / 2);
}

} // namespace

class MediaVolumeTest : public QObject {
    Q_OBJECT
    QTemporaryDir captures_;
    double fullEnergy_ = 0.0;

    // Opens the track with its output going to a new capture file and returns the file's path.
    QString openCaptured(TMediaPlayer& player, const QString& name) {
        const QString capture = captures_.filePath(name);
        // The disk driver names its file when a device opens: no device may be carried over.
        AudioOutput::waitForClosedDevices();
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(capture));
        player.FileName = trackPath(1);
        player.Open();
        return capture;
    }
    static bool playToTheEnd(TMediaPlayer& player) {
        QSignalSpy notified(&player, &TMediaPlayer::Notify);
        player.Play();
        return notified.wait(kTrackTimeoutMs) && player.Position() == player.Length();
    }

private slots:
    void initTestCase() {
        QVERIFY(captures_.isValid());
        qputenv("SDL_AUDIODRIVER", "disk");
        QVERIFY(QFile::exists(trackPath(1)));
        fullEnergy_ = decodedEnergyOf(trackPath(1));
        QVERIFY(fullEnergy_ > 0.0);
    }

    // The ratio of energies is the square of the gain (value/1000)³.
    void volumeScalesWhatIsPlayed_data() {
        QTest::addColumn<int>("volume");
        QTest::addColumn<double>("energyRatio");
        QTest::newRow("0 is silent") << 0 << 0.0;
        QTest::newRow("500") << 500 << 0.125 * 0.125;
        QTest::newRow("1000 is the track itself") << 1000 << 1.0;
        QTest::newRow("above 1000 stays full") << 5000 << 1.0;
    }
    void volumeScalesWhatIsPlayed() {
        QFETCH(int, volume);
        QFETCH(double, energyRatio);
        TMediaPlayer player;
        player.SetVolume(volume); // before any device is open: it must reach the next one
        const QString capture = openCaptured(player, QTest::currentDataTag());
        QVERIFY(playToTheEnd(player));
        player.Close();

        const double ratio = capturedEnergyOf(capture) / fullEnergy_;
        if (energyRatio == 0.0) {
            QCOMPARE(ratio, 0.0);
        } else {
            QVERIFY2(qAbs(ratio - energyRatio) <= energyRatio * 0.01,
                     qPrintable(QString::number(ratio)));
        }
    }

    void volumeStaysInForceForTheNextTrack() {
        TMediaPlayer player;
        openCaptured(player, "first");
        player.SetVolume(500);
        player.Close();
        const QString second = openCaptured(player, "second");
        QCOMPARE(player.Volume(), 500);
        QVERIFY(playToTheEnd(player));
        player.Close();
        const double ratio = capturedEnergyOf(second) / fullEnergy_;
        QVERIFY2(qAbs(ratio - 0.125 * 0.125) <= 0.0002, qPrintable(QString::number(ratio)));
    }

    // One sound stream serves track after track: the next track's samples go out through the
    // device the previous one gave up, so the disk driver's one file holds both tracks.
    void theNextTrackPlaysThroughTheSameDevice() {
        TMediaPlayer player;
        const QString first = openCaptured(player, "shared");
        QVERIFY(playToTheEnd(player));
        player.Close();
        const QString second = captures_.filePath("not-opened");
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(second));
        player.Open();
        QVERIFY(playToTheEnd(player));
        player.Close();
        const double ratio = capturedEnergyOf(first) / fullEnergy_;
        QVERIFY2(qAbs(ratio - 2.0) <= 0.02, qPrintable(QString::number(ratio)));
        QVERIFY(!QFile::exists(second));
    }

    void volumeChangeActsOnTheTrackPlaying() {
        TMediaPlayer player;
        const QString capture = openCaptured(player, "changed");
        QSignalSpy notified(&player, &TMediaPlayer::Notify);
        player.Play();
        QTRY_VERIFY_WITH_TIMEOUT(player.Position() >= player.Length() / 3, kTrackTimeoutMs);
        player.SetVolume(0);
        QVERIFY(notified.wait(kTrackTimeoutMs));
        player.Close();
        // Full until the change, silent after it: a part of the track, not all and not nothing.
        const double ratio = capturedEnergyOf(capture) / fullEnergy_;
        QVERIFY2(ratio > 0.2 && ratio < 0.8, qPrintable(QString::number(ratio)));
    }
};

QTEST_GUILESS_MAIN(MediaVolumeTest)
#include "media_volume_test.moc"
