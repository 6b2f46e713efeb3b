// Which of SDL's drivers the sound output opens on, with the real libraries: a PulseAudio
// client pointed at a socket where no server listens, and ALSA's default device made a file
// plugin that notes each time it is opened (and throws the samples away).

#include "TMediaPlayer.h"
#include "test_tracks.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

class MediaDriversTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    QString alsaOpenings() const { return dir_.filePath("alsa-opened"); }

    int timesAlsaOpened() const {
        QFile file(alsaOpenings());
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }

    static QString openError(TMediaPlayer& player) {
        try {
            player.Open();
        } catch (const EMCIDeviceError& error) {
            return QString::fromUtf8(error.what());
        }
        return QString();
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        const QString config = dir_.filePath("asound.conf");
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("pcm.!default {\n"
                                  "    type file\n"
                                  "    slave.pcm { type null }\n"
                                  "    file \"| sh -c 'echo >> %1; exec cat > /dev/null'\"\n"
                                  "    format \"raw\"\n"
                                  "}\n")
                       .arg(alsaOpenings())
                       .toUtf8());
        file.close();
        qputenv("ALSA_CONFIG_PATH", QFile::encodeName(config));
        qputenv("PULSE_SERVER", QFile::encodeName("unix:" + dir_.filePath("no-server")));
        qputenv("PIPEWIRE_REMOTE", QFile::encodeName(dir_.filePath("no-server")));
    }

    // Runs first: SDL's audio has not started yet, with any driver.
    void aNamedDriverIsTheOnlyOneTried() {
        qputenv("SDL_AUDIODRIVER", "pulseaudio");
        TMediaPlayer player;
        player.FileName = trackPath(1);
        const QString error = openError(player);
        QVERIFY2(error.startsWith(QStringLiteral("Das Audiogerät kann nicht geöffnet werden: ")),
                 qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("PulseAudio")), qPrintable(error));
        QCOMPARE(player.Mode(), TMPModes::mpNotReady);
        QCOMPARE(timesAlsaOpened(), 0);
    }

    void withNoSoundServerTheNextDriverPlays() {
        qunsetenv("SDL_AUDIODRIVER");
        TMediaPlayer player;
        player.FileName = trackPath(1);
        QCOMPARE(openError(player), QString());
        player.Play();
        QCOMPARE(player.Mode(), TMPModes::mpPlaying);
        QTRY_COMPARE(timesAlsaOpened(), 1);
        player.Close();
    }
};

QTEST_GUILESS_MAIN(MediaDriversTest)
#include "media_drivers_test.moc"
