// The media player on the null back end, whose clock moves only when the test says: what went
// out, sample by sample, against the track decoded directly; the notifications; and an output
// that is lost, or that cannot be opened, while the track plays.

#include "NullAudioBackend.h"
#include "OutputSupervisor.h"
#include "TMediaPlayer.h"
#include "test_tracks.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <list>
#include <vector>

namespace {

constexpr int kWaitMs = 5000;

// The samples played, without the silence the output sent after the end of the track.
std::vector<int16_t> playedUpTo(const NullAudioBackend& backend, size_t count) {
    std::vector<int16_t> played = backend.played();
    if (played.size() > count) {
        played.resize(count);
    }
    return played;
}

// Lets the queued notifications arrive.
void deliver() {
    QCoreApplication::processEvents();
    QTest::qWait(20);
}

} // namespace

class MediaClockTest : public QObject {
    Q_OBJECT
    // One back end a test, kept to the end: a closed device's decoder thread may still let go of
    // an output in the test after its own.
    std::list<NullAudioBackend> backends_;
    NullAudioBackend* backend_ = nullptr;
    std::vector<int16_t> track1_;

    int64_t lengthFrames() const { return int64_t(track1_.size()); } // test tones are mono

private slots:
    void initTestCase() {
        QVERIFY2(QFile::exists(trackPath(1)), qPrintable(trackPath(1)));
        track1_ = decoded(trackPath(1));
        QVERIFY(track1_.size() > 20000);
    }
    void init() {
        backend_ = &backends_.emplace_back();
        AudioBackend::use(backend_);
    }
    void cleanup() { AudioBackend::use(nullptr); }
    void cleanupTestCase() {
        QTest::qWait(300); // the last closed devices' decoder threads end
    }

    void theEndComesWithPositionAtLengthAndOneNotification() {
        TMediaPlayer player;
        QSignalSpy notified(&player, &TMediaPlayer::Notify);
        player.FileName = trackPath(1);
        player.Open();
        player.Play();
        // The first start is made by Play() itself.
        QVERIFY(backend_->running());

        QCOMPARE(backend_->advance(lengthFrames() - 1), lengthFrames() - 1);
        deliver();
        QCOMPARE(notified.count(), 0);
        QCOMPARE(player.Mode(), TMPModes::mpPlaying);

        backend_->advance(1);
        QTRY_COMPARE_WITH_TIMEOUT(notified.count(), 1, kWaitMs);
        QCOMPARE(outcomesOf(notified), QList{TMPNotifyValues::nvSuccessful});
        QCOMPARE(player.Position(), player.Length());
        QCOMPARE(player.Length(), lengthFrames() * 1000 / 22050);
        QCOMPARE(player.Mode(), TMPModes::mpStopped);
        QVERIFY(playedUpTo(*backend_, track1_.size()) == track1_);

        // Whatever the clock does now, the end is not reported again.
        backend_->advance(5000);
        deliver();
        QCOMPARE(notified.count(), 1);
        QCOMPARE(player.Position(), player.Length());
    }

    void playAfterTheEndRewindsOnlyWithAutoRewind_data() {
        QTest::addColumn<bool>("autoRewind");
        QTest::newRow("auto rewind") << true;
        QTest::newRow("no rewind") << false;
    }
    void playAfterTheEndRewindsOnlyWithAutoRewind() {
        QFETCH(bool, autoRewind);
        TMediaPlayer player;
        player.AutoRewind = autoRewind;
        QSignalSpy notified(&player, &TMediaPlayer::Notify);
        player.FileName = trackPath(1);
        player.Open();
        player.Play();
        backend_->advance(lengthFrames() + 2000);
        QTRY_COMPARE_WITH_TIMEOUT(notified.count(), 1, kWaitMs);

        player.Play();
        if (autoRewind) {
            QCOMPARE(player.Position(), 0);
            QTRY_VERIFY_WITH_TIMEOUT(backend_->running(), kWaitMs);
            const std::vector<int16_t> before = backend_->played();
            // The decoder thread may still be taking the first end, pausing the output and
            // starting it again: the clock runs while it plays, until the whole track is heard.
            int64_t pulled = 0;
            QTRY_COMPARE_WITH_TIMEOUT(pulled += backend_->advance(lengthFrames() - pulled),
                                      lengthFrames(), kWaitMs);
            const std::vector<int16_t> all = backend_->played();
            QVERIFY(std::vector<int16_t>(all.begin() + before.size(), all.end()) == track1_);
        }
        // The clock runs on (the decoder thread may be pausing the output after the first end,
        // and starting it again) until the end is reported once more.
        QTRY_COMPARE_WITH_TIMEOUT((backend_->advance(1000), notified.count()), 2, kWaitMs);
        QCOMPARE(outcomesOf(notified),
                 (QList{TMPNotifyValues::nvSuccessful, TMPNotifyValues::nvSuccessful}));
        QCOMPARE(player.Position(), player.Length());
    }

    void everyCommandThatAskedIsAnsweredOnce_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<TMPModes>("modeAfter");
        QTest::addColumn<QList<TMPNotifyValues>>("outcomes");
        using N = TMPNotifyValues;
        QTest::newRow("stop") << "stop" << TMPModes::mpStopped << QList{N::nvAborted};
        QTest::newRow("pause") << "pause" << TMPModes::mpPaused << QList{N::nvAborted};
        QTest::newRow("close") << "close" << TMPModes::mpNotReady << QList{N::nvAborted};
        QTest::newRow("open another") << "open" << TMPModes::mpStopped << QList{N::nvAborted};
        QTest::newRow("play again")
            << "play" << TMPModes::mpPlaying << QList{N::nvSuperseded, N::nvSuccessful};
        QTest::newRow("pause, resume")
            << "resume" << TMPModes::mpPlaying << QList{N::nvAborted, N::nvSuccessful};
    }
    void everyCommandThatAskedIsAnsweredOnce() {
        QFETCH(QString, command);
        QFETCH(TMPModes, modeAfter);
        QFETCH(QList<TMPNotifyValues>, outcomes);
        TMediaPlayer player;
        QSignalSpy notified(&player, &TMediaPlayer::Notify);
        player.FileName = trackPath(1);
        player.Open();
        player.Play();
        const int64_t half = lengthFrames() / 2;
        QCOMPARE(backend_->advance(half), half);
        const qint64 halfMs = player.Position();

        const QMap<QString, std::function<void()>> commands{
            {"stop", [&] { player.Stop(); }},
            {"pause", [&] { player.Pause(); }},
            {"close", [&] { player.Close(); }},
            {"open",
             [&] {
                 player.FileName = trackPath(2);
                 player.Open();
             }},
            {"play", [&] { player.Play(); }},
            {"resume",
             [&] {
                 player.Pause();
                 player.Pause();
             }},
        };
        commands[command]();
        QCOMPARE(player.Mode(), modeAfter);
        QCOMPARE(notified.count(), 0); // delivered through the event loop, not from the call

        // The clock runs on past where the interrupted play would have ended.
        QTest::qWait(300); // time for the decoder thread to start or pause the output
        backend_->advance(lengthFrames());
        deliver();
        QTRY_COMPARE_WITH_TIMEOUT(notified.count(), outcomes.size(), kWaitMs);
        deliver();
        QCOMPARE(outcomesOf(notified), outcomes);
        if ((modeAfter == TMPModes::mpStopped || modeAfter == TMPModes::mpPaused) &&
            command != "open") {
            QCOMPARE(player.Position(), halfMs); // stopped where it was
        }
        if (outcomes.last() == TMPNotifyValues::nvSuccessful) {
            QCOMPARE(player.Position(), player.Length());
            QVERIFY(playedUpTo(*backend_, track1_.size()) == track1_);
        }
    }

    void aLostOutputIsReplacedAndTheTrackGoesOnWhereItWas_data() {
        QTest::addColumn<int>("failedOpens");
        QTest::newRow("server back at once") << 0;
        QTest::newRow("server away for two tries") << 2;
    }
    void aLostOutputIsReplacedAndTheTrackGoesOnWhereItWas() {
        QFETCH(int, failedOpens);
        TMediaPlayer player;
        QSignalSpy notified(&player, &TMediaPlayer::Notify);
        player.FileName = trackPath(1);
        player.Open();
        player.Play();
        const int64_t before = lengthFrames() / 3;
        QCOMPARE(backend_->advance(before), before);
        const qint64 lostAt = player.Position();

        backend_->failOpens(failedOpens);
        backend_->loseOutput();
        QCOMPARE(backend_->advance(1000), 0); // a lost output plays nothing
        QTRY_VERIFY_WITH_TIMEOUT(backend_->opened() == 2 && backend_->running(),
                                 kWaitMs + failedOpens * 1000);
        deliver();
        QCOMPARE(notified.count(), 0);
        QCOMPARE(player.Mode(), TMPModes::mpPlaying);
        QCOMPARE(player.Position(), lostAt);

        QCOMPARE(backend_->advance(lengthFrames() - before), lengthFrames() - before);
        QTRY_COMPARE_WITH_TIMEOUT(notified.count(), 1, kWaitMs);
        QCOMPARE(outcomesOf(notified), QList{TMPNotifyValues::nvSuccessful});
        QCOMPARE(player.Position(), player.Length());
        // Not a sample lost or played twice across the change of output.
        QVERIFY(backend_->played() == track1_);
    }

    void anOutputLostWhilePausedIsReplacedOnResume() {
        TMediaPlayer player;
        QSignalSpy notified(&player, &TMediaPlayer::Notify);
        player.FileName = trackPath(1);
        player.Open();
        player.Play();
        const int64_t before = lengthFrames() / 2;
        QCOMPARE(backend_->advance(before), before);
        player.Pause();
        QTRY_VERIFY_WITH_TIMEOUT(!backend_->running(), kWaitMs);
        backend_->loseOutput();
        QTest::qWait(300); // nothing replaces it while paused
        QCOMPARE(backend_->opened(), 1);

        player.Pause();
        QTRY_VERIFY_WITH_TIMEOUT(backend_->opened() == 2 && backend_->running(), kWaitMs);
        QCOMPARE(backend_->advance(lengthFrames() - before), lengthFrames() - before);
        QTRY_COMPARE_WITH_TIMEOUT(notified.count(), 2, kWaitMs);
        QCOMPARE(outcomesOf(notified),
                 (QList{TMPNotifyValues::nvAborted, TMPNotifyValues::nvSuccessful}));
        QVERIFY(backend_->played() == track1_);
    }

    // A closed device's decoder thread that is still opening an output keeps neither Close nor
    // the next Open waiting: with the sound system known to be away the next Open says so at
    // once; otherwise the new track's output opens on its own thread and the track plays.
    void closeAndOpenDoNotWaitForAnOutputBeingOpened_data() {
        QTest::addColumn<bool>("failedBefore");
        QTest::newRow("no attempt failed yet") << false;
        QTest::newRow("the last attempt failed") << true;
    }
    void closeAndOpenDoNotWaitForAnOutputBeingOpened() {
        QFETCH(bool, failedBefore);
        TMediaPlayer player;
        QSignalSpy notified(&player, &TMediaPlayer::Notify);
        player.FileName = trackPath(1);
        player.Open();
        player.Play();
        backend_->advance(3000);
        if (failedBefore) {
            backend_->failOpens(1);
            backend_->loseOutput();
            QTRY_COMPARE_WITH_TIMEOUT(backend_->attempts(), 2, kWaitMs);
        }
        backend_->holdOpens(true);
        backend_->loseOutput();
        QTRY_COMPARE_WITH_TIMEOUT(backend_->waitingOpens(), 1, kWaitMs + 1000);

        QElapsedTimer took;
        took.start();
        player.FileName = trackPath(2);
        QString error;
        try {
            player.Open(); // closes the first device
        } catch (const EMCIDeviceError& e) {
            error = QString::fromUtf8(e.what());
        }
        QVERIFY2(took.elapsed() < 1000, qPrintable(QString::number(took.elapsed())));
        if (failedBefore) {
            QVERIFY2(
                error.startsWith(QStringLiteral("Das Audiogerät kann nicht geöffnet werden: ")),
                qPrintable(error));
            QCOMPARE(player.Mode(), TMPModes::mpNotReady);
            backend_->holdOpens(false);
            // The first device's attempt ends here, not on the next test's back end: its output
            // opened, and the attempt is no longer counted as under way (until then a new device
            // fails at once with the reason the attempt before it gave).
            QTRY_COMPARE_WITH_TIMEOUT(backend_->opened(), 2, kWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(!OutputSupervisor::failureWhileAnotherOpens(), kWaitMs);
            return;
        }
        QCOMPARE(error, QString());
        QTest::qWait(200); // the new device's decoder thread has filled its ring and sleeps
        player.Play();
        QCOMPARE(player.Mode(), TMPModes::mpPlaying);
        backend_->holdOpens(false);
        // The first device's late output is let go of; the second device's own one plays.
        QTRY_VERIFY_WITH_TIMEOUT(backend_->opened() == 3 && backend_->running(), kWaitMs);
        const size_t start = backend_->played().size();
        const std::vector<int16_t> track2 = decoded(trackPath(2));
        backend_->advance(int64_t(track2.size()));
        QTRY_COMPARE_WITH_TIMEOUT(notified.count(), 2, kWaitMs);
        QCOMPARE(outcomesOf(notified),
                 (QList{TMPNotifyValues::nvAborted, TMPNotifyValues::nvSuccessful}));
        const std::vector<int16_t> all = backend_->played();
        QVERIFY(std::vector<int16_t>(all.begin() + start, all.end()) == track2);
    }

    // The sound system's answer is not waited for: a quick refusal fails Open as it always did;
    // a server that does not answer (and still has not past its answer limit, when the attempt
    // then fails) leaves Open and Play at once, the track standing still and silent, and it
    // plays from its start once an output opens, a second after each failed attempt.
    void openWaitsForNoServerThatDoesNotAnswer_data() {
        QTest::addColumn<bool>("held");
        QTest::addColumn<int>("failedOpens");
        QTest::addColumn<QString>("error");
        const QString refused = "Das Audiogerät kann nicht geöffnet werden: no sound system";
        QTest::newRow("refused at once") << false << 1 << refused;
        QTest::newRow("answers late") << true << 0 << QString();
        QTest::newRow("answers late, no") << true << 1 << QString();
    }
    void openWaitsForNoServerThatDoesNotAnswer() {
        QFETCH(bool, held);
        QFETCH(int, failedOpens);
        QFETCH(QString, error);
        backend_->holdOpens(held);
        backend_->failOpens(failedOpens);
        TMediaPlayer player;
        QSignalSpy notified(&player, &TMediaPlayer::Notify);
        player.FileName = trackPath(1);
        QElapsedTimer took;
        took.start();
        QString thrown;
        try {
            player.Open();
            player.Play();
        } catch (const EMCIDeviceError& e) {
            thrown = QString::fromUtf8(e.what());
        }
        const qint64 tookMs = took.elapsed();
        QCOMPARE(thrown, error);
        if (!error.isEmpty()) {
            QCOMPARE(player.Mode(), TMPModes::mpNotReady);
            return;
        }
        // Timing: the constructor's grace for a server's answer is 50 ms.
        QVERIFY2(tookMs < 500, qPrintable(QStringLiteral("Open and Play took %1 ms").arg(tookMs)));
        QCOMPARE(player.Mode(), TMPModes::mpPlaying);
        QCOMPARE(player.Position(), 0);
        QCOMPARE(backend_->waitingOpens(), 1);

        backend_->holdOpens(false);
        QTRY_VERIFY_WITH_TIMEOUT(backend_->running(), kWaitMs + failedOpens * 1000);
        QCOMPARE(backend_->attempts(), 1 + failedOpens);
        QCOMPARE(notified.count(), 0);
        QCOMPARE(backend_->advance(lengthFrames()), lengthFrames());
        QTRY_COMPARE_WITH_TIMEOUT(notified.count(), 1, kWaitMs);
        QCOMPARE(outcomesOf(notified), QList{TMPNotifyValues::nvSuccessful});
        QVERIFY(backend_->played() == track1_);
    }
};

QTEST_GUILESS_MAIN(MediaClockTest)
#include "media_clock_test.moc"
