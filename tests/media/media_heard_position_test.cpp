// The media player against a real PulseAudio server (a private one with a null sink, started
// here): its stream holds a long buffer, yet Position() follows what has been heard, and the
// track's notification comes when its last sample has played, not when it was handed over.

#include "TMediaPlayer.h"
#include "test_tracks.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>

namespace {

// How far Position() may stray from the time the track has been playing: the stream's start at
// the server and the null sink's pace, well below the 200 ms the stream holds queued. The sink
// runs at the latency of the monitor's reader (10 ms); the stream's own buffer stays.
constexpr qint64 kToleranceMs = 50;

} // namespace

class MediaHeardPositionTest : public QObject {
    Q_OBJECT
    QTemporaryDir runtime_;
    QProcess server_;
    QProcess reader_;

private slots:
    void initTestCase() {
        QVERIFY(runtime_.isValid());
        const QString socket = runtime_.filePath(QStringLiteral("pulse-native"));
        const QString config = runtime_.filePath(QStringLiteral("pulse.pa"));
        QFile script(config);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("load-module module-null-sink sink_name=heard rate=44100 channels=2\n"
                     "load-module module-native-protocol-unix auth-anonymous=1 socket=" +
                     socket.toLocal8Bit() + "\nset-default-sink heard\n");
        script.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        environment.insert(QStringLiteral("HOME"), runtime_.path());
        server_.setProcessEnvironment(environment);
        server_.start(QStringLiteral("pulseaudio"),
                      {QStringLiteral("-n"), QStringLiteral("-F"), config,
                       QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                       QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-target=stderr")});
        QVERIFY2(server_.waitForStarted(), "pulseaudio does not start");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 10000);
        // The program's own choice of back end picks the server up from here.
        qputenv("PULSE_SERVER", ("unix:" + socket).toLocal8Bit());
        qunsetenv("SDL_AUDIODRIVER");
        environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);

        // An idle null sink plays in blocks of seconds; a reader of its monitor with a short
        // latency makes it keep time like a sound card, and a suspend ends the block under way.
        reader_.setProcessEnvironment(environment);
        reader_.setStandardOutputFile(QProcess::nullDevice());
        reader_.start(QStringLiteral("parec"),
                      {QStringLiteral("-d"), QStringLiteral("heard.monitor"),
                       QStringLiteral("--raw"), QStringLiteral("--latency-msec=10")});
        QVERIFY2(reader_.waitForStarted(), "parec does not start");
        QTest::qWait(300);
        for (const char* suspended : {"1", "0"}) {
            QProcess pactl;
            pactl.setProcessEnvironment(environment);
            pactl.start(QStringLiteral("pactl"), {QStringLiteral("suspend-sink"),
                                                  QStringLiteral("heard"),
                                                  QString::fromLatin1(suspended)});
            QVERIFY(pactl.waitForFinished(5000) && pactl.exitCode() == 0);
        }
    }

    void cleanupTestCase() {
        reader_.terminate();
        reader_.waitForFinished(5000);
        server_.terminate();
        server_.waitForFinished(5000);
    }

    void positionFollowsWhatIsHeardAndTheEndComesWhenTheLastSamplePlayed() {
        TMediaPlayer player;
        QSignalSpy notified(&player, &TMediaPlayer::Notify);
        player.FileName = trackPath(5);
        player.Open();
        const qint64 length = player.Length();
        QVERIFY(length > 1000);

        QElapsedTimer playing;
        player.Play();
        playing.start();
        qint64 worstAhead = 0;
        qint64 worstBehind = 0;
        qint64 worstBehindAt = 0;
        qint64 startedAt = -1; // when the first sound was heard, as the position tells
        // A position that counted what was handed over would run ahead of the time since Play;
        // one that stalled would fall behind the time since its own start.
        // Mid-track, where a position that counts what was handed over runs ahead by the
        // stream's whole buffer.
        while (playing.elapsed() < length - 300) {
            QTest::qWait(20);
            const qint64 position = player.Position();
            const qint64 elapsed = playing.elapsed();
            worstAhead = std::max(worstAhead, position - elapsed);
            if (startedAt < 0 && position > 0) {
                startedAt = elapsed - position;
            }
            if (startedAt >= 0 && elapsed - startedAt - position > worstBehind) {
                worstBehind = elapsed - startedAt - position;
                worstBehindAt = elapsed;
            }
        }
        qInfo("first sound %lld ms after Play; Position() against the time played: at most "
              "%lld ms ahead, %lld ms behind (%lld ms in)",
              startedAt, worstAhead, worstBehind, worstBehindAt);
        QVERIFY2(startedAt >= 0, "the position did not move");
        QVERIFY2(worstAhead <= kToleranceMs, "the position runs ahead of what was heard");
        QVERIFY2(worstBehind <= kToleranceMs, "the position lags behind what was heard");

        QVERIFY(notified.count() == 1 || notified.wait(5000));
        const qint64 endedAfter = playing.elapsed();
        qInfo("the end came %lld ms after Play for a track of %lld ms", endedAfter, length);
        QCOMPARE(outcomesOf(notified).at(0), TMPNotifyValues::nvSuccessful);
        QVERIFY2(endedAfter >= length - 10, "the track ended before its last sample was heard");
        QVERIFY2(endedAfter <= startedAt + length + kToleranceMs, "the end came late");
        QCOMPARE(player.Position(), player.Length());
        QCOMPARE(player.Mode(), TMPModes::mpStopped);
    }
};

QTEST_GUILESS_MAIN(MediaHeardPositionTest)
#include "media_heard_position_test.moc"
