// The media player against the committed test tracks, with SDL's dummy output playing in real
// time: the notification contract, position and length, pause, and the errors.

#include "TMediaPlayer.h"
#include "test_tracks.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

// Tracks are 1.2 s long; this leaves room for a loaded machine.
constexpr int kTrackTimeoutMs = 5000;

// Turns a thrown EMCIDeviceError into its text so that a test can compare it in one line. A
// command that throws nothing gives a null string, which compares equal to an empty one; an
// exception of another type passes through and fails the test.
QString errorOf(const std::function<void()>& command) {
    try {
        command();
    } catch (const EMCIDeviceError& error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

} // namespace

// Each test builds its own player, so no device or pending notification carries over between
// tests. Notifications arrive through the event loop, so a test has to wait with a QTRY macro or
// qWait before it can count them.
class MediaPlayerTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before the other slots and skips them all if it fails, so a missing track
    // shows up once, with its path, and not as a string of open errors.
    void initTestCase() {
        QVERIFY2(QFile::exists(trackPath(1)), qPrintable(trackPath(1)));
        QVERIFY(QFile::exists(trackPath(19)));
    }

    void naturalEndNotifiesSuccessOnceWithPositionAtLength() {
        TMediaPlayer player;
        QSignalSpy notified(&player, &TMediaPlayer::Notify);
        player.FileName = trackPath(1);
        player.Open();
        const qint64 length = player.Length();
        // The tolerance lets 1140 to 1260 ms pass.
        QVERIFY2(qAbs(length - 1200) <= 60, qPrintable(QString::number(length)));

        player.Play();
        QCOMPARE(player.Mode(), TMPModes::mpPlaying);
        // The QTRY macros keep the event loop turning while they wait; a plain sleep would never
        // let the notification in.
        QTRY_COMPARE_WITH_TIMEOUT(notified.count(), 1, kTrackTimeoutMs);
        QCOMPARE(outcomesOf(notified), QList{TMPNotifyValues::nvSuccessful});
        QCOMPARE(player.Position(), player.Length());
        QCOMPARE(player.Mode(), TMPModes::mpStopped);

        // Stays in the event loop after the end, so that a second notification or a position that
        // moves on would still be caught.
        QTest::qWait(300);
        QCOMPARE(notified.count(), 1);
        QCOMPARE(player.Position(), player.Length());
    }

    void playAfterTheEndStartsAgainFromTheBeginning() {
        TMediaPlayer player;
        QSignalSpy notified(&player, &TMediaPlayer::Notify);
        player.FileName = trackPath(1);
        player.Open();
        player.Play();
        QTRY_COMPARE_WITH_TIMEOUT(notified.count(), 1, kTrackTimeoutMs);

        QElapsedTimer replay;
        replay.start();
        player.Play();
        // Read straight after Play: with a 1200 ms track the position must be below 300. A play
        // that went on from the old end would stand at 1200 and fail here.
        QVERIFY(player.Position() < player.Length() / 4);
        QTRY_COMPARE_WITH_TIMEOUT(notified.count(), 2, kTrackTimeoutMs);
        // Only a replay from the start takes about the whole length again.
        QVERIFY2(replay.elapsed() >= player.Length() - 150,
                 qPrintable(QString::number(replay.elapsed())));
        QCOMPARE(outcomesOf(notified).last(), TMPNotifyValues::nvSuccessful);
        QCOMPARE(player.Position(), player.Length());
    }

    // The row name is only a label; the command column picks the branch in the test. Only a second
    // Play gives nvSuperseded, as the other four commands leave nothing playing.
    void interruptedPlayNotifiesOnceWithoutEnd_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<TMPModes>("modeAfter");
        QTest::addColumn<TMPNotifyValues>("outcome");
        QTest::newRow("stop") << "stop" << TMPModes::mpStopped << TMPNotifyValues::nvAborted;
        QTest::newRow("pause") << "pause" << TMPModes::mpPaused << TMPNotifyValues::nvAborted;
        QTest::newRow("close") << "close" << TMPModes::mpNotReady << TMPNotifyValues::nvAborted;
        QTest::newRow("open another")
            << "open" << TMPModes::mpStopped << TMPNotifyValues::nvAborted;
        QTest::newRow("play again")
            << "play" << TMPModes::mpPlaying << TMPNotifyValues::nvSuperseded;
    }
    void interruptedPlayNotifiesOnceWithoutEnd() {
        QFETCH(QString, command);
        QFETCH(TMPModes, modeAfter);
        QFETCH(TMPNotifyValues, outcome);
        TMediaPlayer player;
        QSignalSpy notified(&player, &TMediaPlayer::Notify);
        player.FileName = trackPath(1);
        player.Open();
        player.Play();
        // Interrupts the track after at least 300 of its 1200 ms, far enough from both ends that
        // the play can neither be unstarted nor finish by itself first.
        QTRY_VERIFY_WITH_TIMEOUT(player.Position() >= 300, kTrackTimeoutMs);

        if (command == "stop") {
            player.Stop();
        } else if (command == "pause") {
            player.Pause();
        } else if (command == "close") {
            player.Close();
        } else if (command == "open") {
            player.FileName = trackPath(2);
            player.Open();
        } else {
            player.Play();
        }
        QCOMPARE(player.Mode(), modeAfter);
        // The mode has already changed here, but nothing has run the event loop since the command,
        // so the count must still be zero.
        QCOMPARE(notified.count(), 0); // delivered through the event loop, not from the call
        QTRY_COMPARE(notified.count(), 1);
        QCOMPARE(outcomesOf(notified), QList{outcome});
        // After Close there is no open device, and Length would throw, as commandsNeedAnOpenDevice
        // shows.
        if (modeAfter != TMPModes::mpNotReady) {
            QVERIFY(player.Position() < player.Length());
        }

        // Past the point where the interrupted play would have ended.
        QTest::qWait(1200);
        // The second play is left to run out during the wait and reports its own success; the
        // first play must have reported nothing beyond its interruption.
        if (command == "play") {
            QCOMPARE(outcomesOf(notified), (QList{outcome, TMPNotifyValues::nvSuccessful}));
        } else {
            QCOMPARE(notified.count(), 1);
        }
    }

    void stopKeepsThePlaceAndPlayGoesOnFromIt() {
        TMediaPlayer player;
        QSignalSpy notified(&player, &TMediaPlayer::Notify);
        player.FileName = trackPath(1);
        player.Open();
        player.Play();
        QTRY_VERIFY_WITH_TIMEOUT(player.Position() >= 600, kTrackTimeoutMs);
        player.Stop();
        const qint64 stoppedAt = player.Position();
        QTest::qWait(200);
        // The position must hold still while events are processed, not just directly after Stop.
        QCOMPARE(player.Position(), stoppedAt);

        QElapsedTimer rest;
        rest.start();
        player.Play();
        // Two in all: the abort caused by Stop, then the success of the second play.
        QTRY_COMPARE_WITH_TIMEOUT(notified.count(), 2, kTrackTimeoutMs);
        // Tells going on from starting over. Stopped at 600 of 1200 ms, the rest may take under
        // 1000 ms; a replay from the beginning would need about 1200.
        QVERIFY2(rest.elapsed() < player.Length() - stoppedAt + 400,
                 qPrintable(QString::number(rest.elapsed())));
        QCOMPARE(outcomesOf(notified),
                 (QList{TMPNotifyValues::nvAborted, TMPNotifyValues::nvSuccessful}));
    }

    void pauseKeepsThePlaceAndResumeFinishesTheTrack() {
        TMediaPlayer player;
        QSignalSpy notified(&player, &TMediaPlayer::Notify);
        player.FileName = trackPath(1);
        player.Open();
        player.Play();
        QTRY_VERIFY_WITH_TIMEOUT(player.Position() >= 400, kTrackTimeoutMs);
        player.Pause();
        const qint64 pausedAt = player.Position();
        QTest::qWait(300);
        QCOMPARE(player.Position(), pausedAt);
        QCOMPARE(player.Mode(), TMPModes::mpPaused);
        // Pausing already ends the first play with a notification, so the resumed play below
        // counts as a new one with its own outcome.
        QCOMPARE(outcomesOf(notified), QList{TMPNotifyValues::nvAborted});

        // Pause is a toggle: called on a paused player it resumes, without a call to Play.
        player.Pause();
        QCOMPARE(player.Mode(), TMPModes::mpPlaying);
        QTRY_COMPARE_WITH_TIMEOUT(notified.count(), 2, kTrackTimeoutMs);
        QCOMPARE(outcomesOf(notified).last(), TMPNotifyValues::nvSuccessful);
        QCOMPARE(player.Position(), player.Length());
        QTest::qWait(200);
        QCOMPARE(notified.count(), 2);
    }

    void pauseWhenStoppedDoesNothing() {
        TMediaPlayer player;
        QSignalSpy notified(&player, &TMediaPlayer::Notify);
        player.FileName = trackPath(1);
        player.Open();
        // The device is open but was never played, so the toggle has nothing to resume: it must
        // neither start playback nor notify.
        player.Pause();
        QCOMPARE(player.Mode(), TMPModes::mpStopped);
        QCOMPARE(player.Position(), 0);
        QTest::qWait(100);
        QCOMPARE(notified.count(), 0);
    }

    // Close is left out because it accepts a player with no device; closeWithNothingOpenIsQuiet
    // covers that.
    void commandsNeedAnOpenDevice_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("Play") << "Play";
        QTest::newRow("Stop") << "Stop";
        QTest::newRow("Pause") << "Pause";
        QTest::newRow("Length") << "Length";
    }
    void commandsNeedAnOpenDevice() {
        QFETCH(QString, command);
        TMediaPlayer player;
        // The keys must match the command column above. An unknown key would yield an empty
        // function, whose call throws a type that errorOf does not catch.
        const QMap<QString, std::function<void()>> commands{
            {"Play", [&] { player.Play(); }},
            {"Stop", [&] { player.Stop(); }},
            {"Pause", [&] { player.Pause(); }},
            {"Length", [&] { player.Length(); }},
        };
        QCOMPARE(errorOf(commands[command]), QStringLiteral("Kein MCI-Gerät geöffnet"));

        // The same after a device was open and closed again.
        player.FileName = trackPath(1);
        player.Open();
        player.Close();
        QCOMPARE(errorOf(commands[command]), QStringLiteral("Kein MCI-Gerät geöffnet"));
    }

    void closeWithNothingOpenIsQuiet() {
        TMediaPlayer player;
        QSignalSpy notified(&player, &TMediaPlayer::Notify);
        QCOMPARE(errorOf([&] { player.Close(); }), QString());
        QCOMPARE(player.Mode(), TMPModes::mpNotReady);
        QCOMPARE(player.DeviceID(), 0);
        QTest::qWait(50);
        QCOMPARE(notified.count(), 0);
    }

    void eachOpenedDeviceHasItsOwnIdentifier() {
        TMediaPlayer player;
        player.FileName = trackPath(1);
        player.Open();
        const int first = player.DeviceID();
        // Opens again without a Close in between; the new device must not take over the identifier
        // of the one it replaces.
        player.Open();
        const int second = player.DeviceID();
        QVERIFY(first > 0);
        QVERIFY(second > 0);
        QVERIFY(second != first);
        player.Close();
        QCOMPARE(player.DeviceID(), 0);
    }

    void unplayableFilesFailToOpenInGerman_data() {
        QTest::addColumn<QByteArray>("content"); // empty name: the file is not created
        QTest::addColumn<QString>("expected");
        const QString notMp3 = QStringLiteral("Die Datei „%1“ ist keine abspielbare MP3-Datei.");
        QByteArray text;
        for (int i = 0; i < 200; ++i) {
            text += "Dies ist keine Musik, nur eine Zeile Text.\n";
        }
        QTest::newRow("text") << text << notMp3;
        // An empty but non-null array, so a file of zero bytes is written. The "missing" row
        // passes a null array instead, and no file is made.
        QTest::newRow("empty") << QByteArray("") << notMp3;
        QTest::newRow("jpeg")
            << QByteArray::fromHex("ffd8ffe000104a46494600010101004800480000ffdb").repeated(100)
            << notMp3;
        // If the track cannot be read, this row is simply absent and the others still run.
        QFile track(trackPath(1));
        if (track.open(QIODevice::ReadOnly)) {
            QTest::newRow("header frame only") << track.read(300) << notMp3;
        }
        QTest::newRow("missing") << QByteArray()
                                 << QStringLiteral("Die Datei „%1“ wurde nicht gefunden.");
    }
    void unplayableFilesFailToOpenInGerman() {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("temp666.mp3");
        // Must test for null, not for empty, or the "empty" row would turn into a second "missing"
        // one.
        if (!content.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        // Starts with a good track open, so the checks at the end show that a failed Open also
        // gives up the earlier device.
        TMediaPlayer player;
        player.FileName = trackPath(1);
        player.Open();
        player.FileName = path;
        QCOMPARE(errorOf([&] { player.Open(); }), expected.arg(path));
        QCOMPARE(player.DeviceID(), 0);
        QCOMPARE(player.Mode(), TMPModes::mpNotReady);
    }

    void emptyFileNameFailsToOpen() {
        TMediaPlayer player;
        QCOMPARE(errorOf([&] { player.Open(); }), QStringLiteral("Kein Dateiname angegeben."));
    }

    void truncatedTrackPlaysWhatItHasAndEndsNormally() {
        QFile whole(trackPath(1));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        QTemporaryDir dir;
        const QString path = dir.filePath("temp666.mp3");
        QFile half(path);
        QVERIFY(half.open(QIODevice::WriteOnly));
        half.write(whole.read(whole.size() / 2));
        // Flushes the buffered half to disk before the player reads it.
        half.close();

        TMediaPlayer player;
        QSignalSpy notified(&player, &TMediaPlayer::Notify);
        player.FileName = path;
        player.Open();
        player.Play();
        QTRY_COMPARE_WITH_TIMEOUT(notified.count(), 1, kTrackTimeoutMs);
        QCOMPARE(outcomesOf(notified), QList{TMPNotifyValues::nvSuccessful});
        QCOMPARE(player.Position(), player.Length());
        // Half of 1200 ms is about 600, so the bounds leave 300 to either side and still rule out
        // the length of the whole track.
        QVERIFY2(player.Length() > 300 && player.Length() < 900,
                 qPrintable(QString::number(player.Length())));
    }

    // Track 19 has no header frame that states its length; only a scan of the file finds it.
    void variableBitRateTrackHasItsExactLength() {
        TMediaPlayer player;
        QSignalSpy notified(&player, &TMediaPlayer::Notify);
        player.FileName = trackPath(19);
        player.Open();
        // Kept to compare after the end: a length estimated at Open and corrected during playback
        // would fail the last check.
        const qint64 lengthAtOpen = player.Length();
        QVERIFY2(qAbs(lengthAtOpen - 1200) <= 60, qPrintable(QString::number(lengthAtOpen)));
        player.Play();
        QTRY_COMPARE_WITH_TIMEOUT(notified.count(), 1, kTrackTimeoutMs);
        QCOMPARE(player.Position(), lengthAtOpen);
        QCOMPARE(player.Length(), lengthAtOpen);
    }

    void noNotificationAfterDestruction() {
        // Declared outside the block because the lambda holds a reference to it and must find it
        // alive whenever it runs.
        bool notified = false;
        {
            TMediaPlayer player;
            connect(&player, &TMediaPlayer::Notify, [&] { notified = true; });
            player.FileName = trackPath(1);
            player.Open();
            player.Play();
        }
        // Gives the event loop a chance to deliver anything the destroyed player had left queued.
        QTest::qWait(100);
        QVERIFY(!notified);
    }
};

// Provides a QCoreApplication without a GUI; the waits and the delivery of notifications need its
// event loop.
QTEST_GUILESS_MAIN(MediaPlayerTest)
#include "media_player_test.moc"
