// The media player on the null back end with a queue, as on a sound server's stream that holds
// 300 ms written ahead: on the manual clock, to the frame, the position is what has been played
// (not what was handed over), the end comes once the last sample has played, a pause among the
// last queued samples plays on from there, Next during those last samples plays the next track
// whole, and a repeat plays on and on.

#include "DecoderThreads.h"
#include "NullAudioBackend.h"
#include "TMediaPlayer.h"
#include "test_tracks.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <list>
#include <vector>

namespace {

constexpr int kWaitMs = 5000;
constexpr int kRate = 22050;
constexpr int kQueueFrames = kRate * 3 / 10; // 300 ms

qint64 msOf(int64_t frames) {
    return frames * 1000 / kRate;
}

} // namespace

class MediaQueueTest : public QObject {
    Q_OBJECT
    // One back end a test, kept to the end (see media_clock_test.cpp).
    std::list<NullAudioBackend> backends_;
    NullAudioBackend* backend_ = nullptr;
    std::vector<int16_t> track1_;
    std::vector<int16_t> track2_;

    int64_t length() const { return int64_t(track1_.size()); } // test tones are mono

    // Moves the clock on by `frames`, however the decoder thread keeps up (it may be starting or
    // pausing the output meanwhile).
    void advanceAll(int64_t frames) {
        int64_t pulled = 0;
        QTRY_COMPARE_WITH_TIMEOUT(pulled += backend_->advance(frames - pulled), frames, kWaitMs);
    }

private slots:
    void initTestCase() {
        QVERIFY2(QFile::exists(trackPath(1)), qPrintable(trackPath(1)));
        track1_ = decoded(trackPath(1));
        track2_ = decoded(trackPath(2));
        QVERIFY(length() > 2 * kQueueFrames);
    }
    void init() {
        backend_ = &backends_.emplace_back(1024, kQueueFrames);
        AudioBackend::use(backend_);
    }
    void cleanup() { AudioBackend::use(nullptr); }
    void cleanupTestCase() { QTest::qWait(300); }

    void thePositionIsWhatPlayedAndTheEndComesWithTheLastSample() {
        TMediaPlayer player;
        QSignalSpy notified(&player, &TMediaPlayer::Notify);
        player.FileName = trackPath(1);
        player.Open();
        player.Play();
        for (const int64_t at :
             {int64_t(1000), length() / 2, length() - kQueueFrames / 2, length() - 1}) {
            advanceAll(at - int64_t(backend_->played().size()));
            QCOMPARE(player.Position(), msOf(at));
            QVERIFY2(backend_->queued() > 0 || at + kQueueFrames >= length(),
                     "the output queues ahead");
        }
        QTest::qWait(20);
        QCOMPARE(notified.count(), 0); // all handed over, one frame still queued
        QCOMPARE(player.Mode(), TMPModes::mpPlaying);

        QCOMPARE(backend_->advance(1), 1);
        QTRY_COMPARE_WITH_TIMEOUT(notified.count(), 1, kWaitMs);
        QCOMPARE(outcomesOf(notified), QList{TMPNotifyValues::nvSuccessful});
        QCOMPARE(player.Position(), player.Length());
        QCOMPARE(player.Length(), msOf(length()));
        const std::vector<int16_t> played = backend_->played();
        QVERIFY(std::vector<int16_t>(played.begin(), played.begin() + length()) == track1_);
    }

    // Play as the tray's "Play" does it (AutoRewind), after a pause with all the track handed
    // over and `left` frames of it still queued.
    void aPauseAmongTheLastQueuedSamplesPlaysOnFromThere_data() {
        QTest::addColumn<int>("left");
        QTest::newRow("the last frame") << 1;
        QTest::newRow("the last 5 ms") << kRate / 200;
        QTest::newRow("the last 250 ms") << kRate / 4;
    }
    void aPauseAmongTheLastQueuedSamplesPlaysOnFromThere() {
        QFETCH(int, left);
        TMediaPlayer player;
        QSignalSpy notified(&player, &TMediaPlayer::Notify);
        player.FileName = trackPath(1);
        player.Open();
        player.Play();
        advanceAll(length() - left);
        player.Pause();
        QTRY_VERIFY_WITH_TIMEOUT(!backend_->running(), kWaitMs);
        QCOMPARE(player.Position(), msOf(length() - left));

        player.Play();
        QCOMPARE(player.Position(), msOf(length() - left));
        QTRY_VERIFY_WITH_TIMEOUT(backend_->running(), kWaitMs);
        advanceAll(left);
        QTRY_COMPARE_WITH_TIMEOUT(notified.count(), 2, kWaitMs);
        QCOMPARE(outcomesOf(notified),
                 (QList{TMPNotifyValues::nvAborted, TMPNotifyValues::nvSuccessful}));
        QCOMPARE(player.Position(), player.Length());
        const std::vector<int16_t> played = backend_->played();
        QVERIFY2(std::vector<int16_t>(played.begin(), played.begin() + length()) == track1_,
                 "the track was not played once through");
    }

    // Pause and Stop halt the output before they return, not once the decoder thread wakes (on
    // a busy machine tens of milliseconds later, heard as a late pause).
    void pauseAndStopHaltTheOutputAtOnce_data() {
        QTest::addColumn<bool>("stop");
        QTest::newRow("Pause") << false;
        QTest::newRow("Stop") << true;
    }
    void pauseAndStopHaltTheOutputAtOnce() {
        QFETCH(bool, stop);
        TMediaPlayer player;
        player.FileName = trackPath(1);
        player.Open();
        player.Play();
        advanceAll(kRate / 10);
        QVERIFY(backend_->running());
        stop ? player.Stop() : player.Pause();
        QVERIFY2(!backend_->running(), "the output still runs after the command returned");
        QCOMPARE(backend_->advance(1000), 0);
        QCOMPARE(player.Position(), msOf(kRate / 10));
    }

    // A device's thread ends by itself once the device is gone and is joined, at the latest
    // when the next one starts: opening and closing devices leaves no threads behind.
    void everyDevicesThreadIsJoined() {
        for (int i = 0; i < 20; ++i) {
            TMediaPlayer player;
            player.FileName = trackPath(1 + i % 2);
            player.Open();
            player.Play();
        }
        // Each look opens one more device, whose start joins every thread that has ended. Made
        // once a look: a QTRY macro looks again once its condition held, at once, and that look
        // finds the device the last one closed still ending.
        const auto threadsAfterAnOpen = [] {
            TMediaPlayer player;
            player.FileName = trackPath(1);
            player.Open();
            return DecoderThreads::instance().running();
        };
        QElapsedTimer waited;
        waited.start();
        int threads = threadsAfterAnOpen();
        // Its own thread, and at most one that is just ending.
        while (threads > 2 && waited.elapsed() < kWaitMs) {
            QTest::qWait(50);
            threads = threadsAfterAnOpen();
        }
        QVERIFY2(threads <= 2, qPrintable(QStringLiteral("%1 decoder threads after %2 ms")
                                              .arg(threads)
                                              .arg(waited.elapsed())));
    }

    // Next (stop, close, open and play the next track) while the end of the first is still
    // queued: what it still held goes unheard, the next track plays whole, from its first sample.
    void nextDuringTheLastQueuedSamplesPlaysTheNextTrackWhole() {
        TMediaPlayer player;
        QSignalSpy notified(&player, &TMediaPlayer::Notify);
        player.FileName = trackPath(1);
        player.Open();
        player.Play();
        const int64_t heard = length() - kQueueFrames / 3;
        advanceAll(heard);
        player.Stop();
        player.FileName = trackPath(2);
        player.Open();
        player.Play();
        QCOMPARE(player.Position(), 0);
        advanceAll(int64_t(track2_.size()));
        QTRY_COMPARE_WITH_TIMEOUT(notified.count(), 2, kWaitMs);
        QCOMPARE(outcomesOf(notified),
                 (QList{TMPNotifyValues::nvAborted, TMPNotifyValues::nvSuccessful}));
        std::vector<int16_t> expected(track1_.begin(), track1_.begin() + heard);
        expected.insert(expected.end(), track2_.begin(), track2_.end());
        QVERIFY(backend_->played() == expected);
    }

    // "Dauerschleife": each end's notification plays the track again, 1 000 times.
    void aRepeatPlaysOnAThousandTimes() {
        constexpr int kRepeats = 1000;
        TMediaPlayer player;
        int ends = 0;
        connect(&player, &TMediaPlayer::Notify, &player, [&](TMPNotifyValues result) {
            if (result == TMPNotifyValues::nvSuccessful && ++ends < kRepeats) {
                player.Play();
            }
        });
        player.FileName = trackPath(1);
        player.Open();
        player.Play();
        QElapsedTimer all;
        all.start();
        QElapsedTimer sinceEnd;
        sinceEnd.start();
        int seen = 0;
        // The clock runs on flat out, the notifications delivered between its steps; a stopped
        // repeat never ends.
        while (ends < kRepeats) {
            backend_->advance(8192);
            QCoreApplication::processEvents();
            if (ends != seen) {
                seen = ends;
                sinceEnd.restart();
            } else if (sinceEnd.elapsed() > kWaitMs) {
                QFAIL(qPrintable(QStringLiteral("the repeats stopped after %1 (position %2 ms)")
                                     .arg(ends)
                                     .arg(player.Position())));
            }
        }
        qInfo("%d repeats in %lld ms", kRepeats, all.elapsed());
    }
};

QTEST_GUILESS_MAIN(MediaQueueTest)
#include "media_queue_test.moc"
