// The media player against a real sound server (a private PulseAudio, and a private PipeWire with
// pipewire-pulse, each with a null sink, started here): its stream holds a long buffer, yet
// Position() follows what has been heard, and the track's notification comes when its last sample
// has played, not when it was handed over.

#include "TMediaPlayer.h"
#include "test_tracks.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#ifdef PELLAMOR_HAVE_ENCODER
#include "Mp3Encoder.h"
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

// How far Position() may stray from the time the track has been playing: the stream's start at
// the server and the null sink's pace, well below the 300 ms the stream holds queued. The sink
// runs at the latency of the monitor's reader (10 ms); the stream's own buffer stays.
constexpr qint64 kToleranceMs = 50;

// A private sound server with a null sink "heard" whose monitor is read at a short latency:
// PulseAudio, or PipeWire with its session manager and its PulseAudio server on a bus of their
// own. The program's own choice of back end finds it through PULSE_SERVER.
class SoundServer {
public:
    explicit SoundServer(const QString& directory) : directory_(directory) {
        environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), directory);
        environment_.insert(QStringLiteral("HOME"), directory);
        environment_.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    }
    ~SoundServer() {
        // In reverse order of starting: the reader first, the bus last.
        for (auto process = processes_.rbegin(); process != processes_.rend(); ++process) {
            (*process)->terminate();
            if (!(*process)->waitForFinished(5000)) {
                (*process)->kill();
                (*process)->waitForFinished(5000);
            }
            delete *process;
        }
    }

    // A PulseAudio server started by whoever runs the test, at `server` (a PULSE_SERVER
    // address), with a null sink "heard" whose monitor is recorded to `recording`.
    void adopt(const QByteArray& server, const QString& recording) {
        qputenv("PULSE_SERVER", server);
        recording_ = recording;
    }

    // Empty when it runs, else what did not come up. Without `rewinds`, PulseAudio's null sink
    // never re-renders what it has already mixed.
    QString start(const QString& kind, bool rewinds = true) {
        if (kind == QLatin1String("pulseaudio")) {
            const QString socket = path("pulse-native");
            QFile script(path("pulse.pa"));
            if (!script.open(QIODevice::WriteOnly)) {
                return QStringLiteral("cannot write pulse.pa");
            }
            script.write("load-module module-null-sink sink_name=heard rate=44100 channels=2" +
                         QByteArray(rewinds ? "" : " norewinds=1") +
                         "\nload-module module-native-protocol-unix auth-anonymous=1 socket=" +
                         socket.toLocal8Bit() + "\nset-default-sink heard\n");
            script.close();
            environment_.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
            if (!run({QStringLiteral("pulseaudio"), QStringLiteral("-n"), QStringLiteral("-F"),
                      path("pulse.pa"), QStringLiteral("--daemonize=no"),
                      QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                      QStringLiteral("--log-target=stderr")}) ||
                !appears(socket)) {
                return QStringLiteral("pulseaudio does not start");
            }
        } else {
            const QString bus = path("bus");
            environment_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                                QStringLiteral("unix:path=") + bus);
            environment_.insert(QStringLiteral("PULSE_SERVER"),
                                QStringLiteral("unix:") + path("pulse/native"));
            if (!run({QStringLiteral("dbus-daemon"), QStringLiteral("--session"),
                      QStringLiteral("--nofork"), QStringLiteral("--address=unix:path=") + bus}) ||
                !appears(bus) || !run({QStringLiteral("pipewire")}) ||
                !appears(path("pipewire-0")) || !run({QStringLiteral("wireplumber")}) ||
                !run({QStringLiteral("pipewire-pulse")}) || !appears(path("pulse/native"))) {
                return QStringLiteral("PipeWire does not start "
                                      "(Debian: pipewire wireplumber pipewire-pulse)");
            }
            // pipewire-pulse takes a moment to answer after its socket appears.
            QElapsedTimer waited;
            waited.start();
            while (!pactl({QStringLiteral("info")}) && waited.elapsed() < 10000) {
                QTest::qWait(50);
            }
            if (!pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                        QStringLiteral("sink_name=heard"), QStringLiteral("rate=44100"),
                        QStringLiteral("channels=2")}) ||
                !pactl({QStringLiteral("set-default-sink"), QStringLiteral("heard")})) {
                return QStringLiteral("pipewire-pulse makes no null sink");
            }
        }
        // An idle null sink plays in blocks of seconds; a reader of its monitor with a short
        // latency makes it keep time like a sound card, and a suspend ends the block under way.
        if (!run({QStringLiteral("parec"), QStringLiteral("-d"), QStringLiteral("heard.monitor"),
                  QStringLiteral("--raw"), QStringLiteral("--latency-msec=10")},
                 path("heard.raw"))) {
            return QStringLiteral("parec does not start");
        }
        QTest::qWait(300);
        if (!pactl(
                {QStringLiteral("suspend-sink"), QStringLiteral("heard"), QStringLiteral("1")}) ||
            !pactl(
                {QStringLiteral("suspend-sink"), QStringLiteral("heard"), QStringLiteral("0")})) {
            return QStringLiteral("the null sink cannot be suspended");
        }
        qputenv("PULSE_SERVER", environment_.value(QStringLiteral("PULSE_SERVER")).toLocal8Bit());
        return {};
    }

    // The loudest sample the sink has played so far, of full scale (the monitor's recording:
    // 16-bit, 44 100 Hz, stereo).
    double loudestHeard() const {
        QFile recording(recording_.isEmpty() ? path("heard.raw") : recording_);
        if (!recording.open(QIODevice::ReadOnly)) {
            return 0.0;
        }
        const QByteArray bytes = recording.readAll();
        const auto* const samples = reinterpret_cast<const qint16*>(bytes.constData());
        int loudest = 0;
        for (qsizetype i = 0; i < bytes.size() / 2; ++i) {
            loudest = std::max(loudest, std::abs(int(samples[i])));
        }
        return loudest / 32768.0;
    }

private:
    QString path(const char* name) const { return directory_ + QLatin1Char('/') + name; }

    bool run(QStringList command, const QString& output = QProcess::nullDevice()) {
        auto* const process = new QProcess;
        process->setProcessEnvironment(environment_);
        process->setStandardOutputFile(output);
        process->setStandardErrorFile(path("log"), QIODevice::Append);
        processes_.append(process);
        process->start(command.takeFirst(), command);
        return process->waitForStarted();
    }

    static bool appears(const QString& file) {
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(file)) {
            if (waited.elapsed() > 10000) {
                return false;
            }
            QTest::qWait(20);
        }
        return true;
    }

    bool pactl(const QStringList& arguments) const {
        QProcess pactl;
        pactl.setProcessEnvironment(environment_);
        pactl.start(QStringLiteral("pactl"), arguments);
        return pactl.waitForFinished(5000) && pactl.exitStatus() == QProcess::NormalExit &&
               pactl.exitCode() == 0;
    }

    const QString directory_;
    QString recording_; // of an adopted server
    QProcessEnvironment environment_ = QProcessEnvironment::systemEnvironment();
    QList<QProcess*> processes_;
};

} // namespace

class MediaHeardPositionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qunsetenv("SDL_AUDIODRIVER"); }
    // Under ThreadSanitizer the test starts no server of its own (its runtime fails its own
    // check in a fork from a process whose threads run): scripts/test-sanitized starts a
    // PulseAudio and names it in PELLAMOR_TEST_PULSE_SERVER, and the rows for other servers skip.
    void init() {
        if (!qEnvironmentVariableIsEmpty("PELLAMOR_TEST_PULSE_SERVER") &&
            !QString::fromLatin1(QTest::currentDataTag()).startsWith(QLatin1String("PulseAudio"))) {
            QSKIP("only the PulseAudio server named in PELLAMOR_TEST_PULSE_SERVER runs here");
        }
    }
    void cleanup() {
        sound_.reset();
        runtime_.reset();
    }

    void positionFollowsWhatIsHeardAndTheEndComesWhenTheLastSamplePlayed_data() {
        QTest::addColumn<QString>("server");
        QTest::newRow("PulseAudio") << QStringLiteral("pulseaudio");
        QTest::newRow("PipeWire") << QStringLiteral("pipewire");
    }

    void positionFollowsWhatIsHeardAndTheEndComesWhenTheLastSamplePlayed() {
        const QString failed = startServer();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));

        // The second track plays through the stream the first one left behind.
        for (const int track : {5, 6}) {
            TMediaPlayer player;
            QSignalSpy notified(&player, &TMediaPlayer::Notify);
            player.FileName = trackPath(track);
            player.Open();
            const qint64 length = player.Length();
            QVERIFY(length > 1000);

            QElapsedTimer playing;
            player.Play();
            playing.start();
            qint64 worstAhead = 0;
            qint64 worstBehind = 0;
            qint64 worstBehindAt = 0;
            // When the first sound was heard, as the position tells: a few milliseconds before
            // the clock was started when the sound began while Play() returned.
            std::optional<qint64> startedAt;
            // A position that counted what was handed over would run ahead of the time since
            // Play; one that stalled would fall behind the time since its own start.
            // Mid-track, where a position that counts what was handed over runs ahead by the
            // stream's whole buffer.
            while (playing.elapsed() < length - 300) {
                QTest::qWait(20);
                const qint64 position = player.Position();
                const qint64 elapsed = playing.elapsed();
                worstAhead = std::max(worstAhead, position - elapsed);
                if (!startedAt && position > 0) {
                    startedAt = elapsed - position;
                }
                if (startedAt && elapsed - *startedAt - position > worstBehind) {
                    worstBehind = elapsed - *startedAt - position;
                    worstBehindAt = elapsed;
                }
            }
            qInfo("track %d: first sound %lld ms after Play; Position() against the time "
                  "played: at most %lld ms ahead, %lld ms behind (%lld ms in)",
                  track, startedAt.value_or(-1), worstAhead, worstBehind, worstBehindAt);
            QVERIFY2(startedAt, "the position did not move");
            QVERIFY2(worstAhead <= kToleranceMs, "the position runs ahead of what was heard");
            QVERIFY2(worstBehind <= kToleranceMs, "the position lags behind what was heard");

            QVERIFY(notified.count() == 1 || notified.wait(5000));
            const qint64 endedAfter = playing.elapsed();
            qInfo("the end came %lld ms after Play for a track of %lld ms", endedAfter, length);
            QCOMPARE(outcomesOf(notified).at(0), TMPNotifyValues::nvSuccessful);
            QVERIFY2(endedAfter >= length - 10, "the track ended before its last sample was heard");
            QVERIFY2(endedAfter <= *startedAt + length + kToleranceMs, "the end came late");
            QCOMPARE(player.Position(), player.Length());
            QCOMPARE(player.Mode(), TMPModes::mpStopped);
        }
    }

    void aTrackShorterThanOneOfTheServersCyclesStillEnds_data() {
        positionFollowsWhatIsHeardAndTheEndComesWhenTheLastSamplePlayed_data();
    }

    // Too short to start the server's playback (PulseAudio's prebuffer, PipeWire's cycle of
    // about 21 ms): the server does not play it by itself, and still it is heard, and it ends.
    void aTrackShorterThanOneOfTheServersCyclesStillEnds() {
#ifndef PELLAMOR_HAVE_ENCODER
        QSKIP("built without the tools (PELLAMOR_BUILD_TOOLS), whose encoder makes the track");
#else
        // A sound this short, mixed in by a rewind as it came after an underrun, was now and
        // then taken out again by the rewind that follows its drain (2 to 5 of 10 tries on
        // PulseAudio 16): missing from what the sink played (its monitor), at whatever
        // moment it ended. That is the server's, whatever the client does; here the sink mixes
        // only once.
        const QString failed = startServer(false);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));

        const QString click = shortTrack(sampleRate / 100); // 10 ms
        QVERIFY(!click.isEmpty());

        TMediaPlayer player;
        QSignalSpy notified(&player, &TMediaPlayer::Notify);
        player.FileName = click;
        player.Open();
        QVERIFY2(player.Length() < 20, qPrintable(QString::number(player.Length())));
        QElapsedTimer playing;
        player.Play();
        playing.start();
        QVERIFY2(notified.wait(3000), "the short track never ended");
        qInfo("a %lld ms track ended %lld ms after Play", player.Length(), playing.elapsed());
        QCOMPARE(outcomesOf(notified).at(0), TMPNotifyValues::nvSuccessful);
        QCOMPARE(player.Position(), player.Length());
        QVERIFY2(playing.elapsed() < 1000, "the short track ended late");
        // The click is at half of full scale; the sink plays it within a few tens of ms.
        QElapsedTimer listening;
        listening.start();
        while (sound_->loudestHeard() < 0.25 && listening.elapsed() < 2000) {
            QTest::qWait(50);
        }
        QVERIFY2(sound_->loudestHeard() >= 0.25, "the short track was never heard");
#endif
    }

    // Paused within the last samples (all of them handed over, some still queued at the server),
    // then played as the tray's "Play" does (Play, with AutoRewind): the track goes on where it
    // was, and ends once, a moment later; it is not played again from its start.
    void playAfterAPauseInTheLastSamplesGoesOn_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("leftMs");
        for (const int left : {250, 120, 40, 15}) {
            QTest::addRow("PulseAudio, %d ms left", left) << QStringLiteral("pulseaudio") << left;
        }
        QTest::addRow("PipeWire, 120 ms left") << QStringLiteral("pipewire") << 120;
    }
    void playAfterAPauseInTheLastSamplesGoesOn() {
        QFETCH(int, leftMs);
        const QString failed = startServer();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        TMediaPlayer player;
        QSignalSpy notified(&player, &TMediaPlayer::Notify);
        player.FileName = trackPath(5);
        player.Open();
        const qint64 length = player.Length();
        // A few milliseconds are easily missed on a slow machine (a sanitizer's build): the track
        // has ended before the pause. It is played again from its start for another try.
        for (int tries = 0; tries < 5 && player.Mode() != TMPModes::mpPaused; ++tries) {
            notified.clear();
            player.Play();
            QVERIFY(QTest::qWaitFor(
                [&] {
                    return player.Position() >= length - leftMs ||
                           player.Mode() != TMPModes::mpPlaying;
                },
                5000));
            player.Pause();
        }
        QCOMPARE(player.Mode(), TMPModes::mpPaused);
        // What the server played before the pause reached it is heard too.
        QTest::qWait(300);
        const qint64 pausedAt = player.Position();
        QVERIFY2(pausedAt < length, qPrintable(QStringLiteral("paused at %1").arg(pausedAt)));

        QElapsedTimer resumed;
        player.Play();
        resumed.start();
        qint64 lowest = pausedAt;
        QVERIFY(QTest::qWaitFor(
            [&] {
                lowest = std::min(lowest, player.Position());
                return notified.count() == 2;
            },
            5000));
        const qint64 endedAfter = resumed.elapsed();
        qInfo("paused at %lld of %lld ms; the end came %lld ms after Play; lowest position %lld",
              pausedAt, length, endedAfter, lowest);
        QCOMPARE(outcomesOf(notified),
                 (QList{TMPNotifyValues::nvAborted, TMPNotifyValues::nvSuccessful}));
        QVERIFY2(lowest >= pausedAt, "the track was played again from its start");
        // A few milliseconds left are less than PulseAudio's prebuffer: left waiting for more,
        // they ended 482 ms after Play on Debian 13; now 10-40 ms, and once 165 ms with 4 ms left
        // (the end detector's fallback, it seems).
        QVERIFY2(endedAfter < length - pausedAt + 300,
                 "the end came late: the track replayed, or its last samples waited for more");
        QCOMPARE(player.Position(), player.Length());
    }

    // "Dauerschleife": each end's notification plays the track again (Play with AutoRewind, as
    // the music code does). A short track, so that many repeats fit in a few seconds; each must
    // come, however the end and the next start meet at the server.
    void aRepeatPlaysOnForEver() {
#ifndef PELLAMOR_HAVE_ENCODER
        QSKIP("built without the tools (PELLAMOR_BUILD_TOOLS), whose encoder makes the track");
#else
        QFETCH(QString, server);
        const QString failed = startServer();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const QString track = shortTrack(sampleRate / 25); // 40 ms
        QVERIFY(!track.isEmpty());
        constexpr int kRepeats = 200;
        TMediaPlayer player;
        int ends = 0;
        connect(&player, &TMediaPlayer::Notify, &player, [&](TMPNotifyValues result) {
            if (result == TMPNotifyValues::nvSuccessful && ++ends < kRepeats) {
                player.Play();
            }
        });
        player.FileName = track;
        player.Open();
        QElapsedTimer all;
        all.start();
        player.Play();
        while (ends < kRepeats) {
            const int before = ends;
            // Timing: one 40 ms repeat; a stopped one never comes.
            if (!QTest::qWaitFor([&] { return ends > before; }, 3000)) {
                QFAIL(qPrintable(QStringLiteral("the repeats stopped after %1 (position %2 ms, "
                                                "mode %3)")
                                     .arg(ends)
                                     .arg(player.Position())
                                     .arg(int(player.Mode()))));
            }
        }
        qInfo("%d repeats of a %lld ms track in %lld ms", kRepeats, player.Length(), all.elapsed());
#endif
    }
    void aRepeatPlaysOnForEver_data() {
        QTest::addColumn<QString>("server");
        QTest::newRow("PulseAudio") << QStringLiteral("pulseaudio");
    }

private:
#ifdef PELLAMOR_HAVE_ENCODER
    // A tone of `frames` samples, encoded into the runtime directory; its path.
    QString shortTrack(size_t frames) {
        Samples tone(frames);
        for (size_t i = 0; i < tone.size(); ++i) {
            tone[i] =
                0.5f * static_cast<float>(std::sin(2 * M_PI * 440.0 * double(i) / sampleRate));
        }
        const Bytes encoded = encodeMp3(tone, StreamForm::constantWithInfoFrame);
        QFile file(runtime_->filePath(QStringLiteral("tone-%1.mp3").arg(frames)));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(encoded.data()), qint64(encoded.size())) !=
                qint64(encoded.size())) {
            return {};
        }
        return file.fileName();
    }
#endif

    // The sound server the test's row names, in a runtime directory of its own. Empty when it
    // runs, else what did not come up.
    QString startServer(bool rewinds = true) {
        QFETCH(QString, server);
        runtime_.emplace();
        if (!runtime_->isValid()) {
            return QStringLiteral("no runtime directory");
        }
        sound_.emplace(runtime_->path());
        if (const QByteArray given = qgetenv("PELLAMOR_TEST_PULSE_SERVER"); !given.isEmpty()) {
            sound_->adopt(given, qEnvironmentVariable("PELLAMOR_TEST_PULSE_RECORDING"));
            return {};
        }
        return sound_->start(server, rewinds);
    }

    std::optional<QTemporaryDir> runtime_;
    std::optional<SoundServer> sound_;
};

QTEST_GUILESS_MAIN(MediaHeardPositionTest)
#include "media_heard_position_test.moc"
