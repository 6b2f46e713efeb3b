// The transport against the real media device (SDL's dummy driver plays in
// real time) and the 1.2 s tracks of the test catalogue: what follows the end
// of a track in each play order, that other notifications change nothing, and
// Next, Pause/Play and the volume.

#include "MusicReports.h"
#include "MusicState.h"
#include "PlayTrack.h"
#include "TForm2.h"
#include "TMediaPlayer.h"
#include "TempTrackFile.h"
#include "Transport.h"
#include "TrayMenu.h"
#include "uSettings.h"

#include <QAction>
#include <QDir>
#include <QRandomGenerator>
#include <QTest>

namespace {
constexpr int TrackMs = 1200;

TMediaPlayer& player() {
    return *Form2->MediaPlayer1;
}
Transport& transport() {
    return Transport::Instance();
}

// Lets the event loop run (notifications arrive through it) for a while.
void runFor(int ms) {
    QTest::qWait(ms);
}

QString expectNoDevice(const std::function<void()>& command) {
    try {
        command();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("(nothing thrown)");
}
} // namespace

class TransportTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        new TForm2;
        SetUpTrayMenu(*Form2);
        new TForm1;
    }
    void init() {
        PlayMode = ModeInOrder;
        player().SetVolume(1000);
        // The item offers Pause again, as at start: only choosing it changes what it offers.
        if (transport().Item() == PlayItem::OffersPlay)
            expectNoDevice([] { transport().playClick(); });
    }
    void cleanupTestCase() {
        delete Form1;
        delete Form2;
        TempTrackFile::DeleteAll();
    }

    void theEndOfATrackGoesOnByThePlayOrder_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("track");
        QTest::addColumn<int>("expected"); // 0: any track
        QTest::newRow("in order") << ModeInOrder << 5 << 6;
        QTest::newRow("in order wraps") << ModeInOrder << 39 << 1;
        QTest::newRow("repeat") << ModeRepeat << 7 << 7;
        QTest::newRow("random") << ModeRandom << 12 << 0;
    }
    void theEndOfATrackGoesOnByThePlayOrder() {
        QFETCH(QString, mode);
        QFETCH(int, track);
        QFETCH(int, expected);
        PlayTrack(QStringLiteral("Top%1").arg(track));
        PlayMode = mode;
        const int device = player().DeviceID();
        // Wait for the end: the track starts again or another device opens.
        bool nearTheEnd = false;
        QTRY_VERIFY_WITH_TIMEOUT(
            (nearTheEnd = nearTheEnd || player().Position() > TrackMs - 300,
             player().DeviceID() != device || (nearTheEnd && player().Position() < 300)),
            TrackMs + 1500);
        runFor(300);
        QCOMPARE(player().Mode(), TMPModes::mpPlaying);
        QVERIFY2(player().Position() < 700, "the following track plays from its beginning");
        if (expected)
            QCOMPARE(CurrentTrack, expected);
        else
            QVERIFY(CurrentTrack >= 1 && CurrentTrack <= 39);
        // Repeat plays the same device again; the others open the next track.
        QCOMPARE(player().DeviceID() == device, mode == ModeRepeat);
        // The notification of the stopped track changes nothing: one advance only.
        const int now = CurrentTrack;
        const int nowDevice = player().DeviceID();
        runFor(400);
        QCOMPARE(CurrentTrack, now);
        QCOMPARE(player().DeviceID(), nowDevice);
    }

    void stopPauseAndReplaceChangeNothing() {
        PlayTrack(QStringLiteral("Top10"));
        runFor(200);
        transport().playClick(); // "Pause": pauses
        QCOMPARE(player().Mode(), TMPModes::mpPaused);
        runFor(TrackMs + 300);
        QCOMPARE(CurrentTrack, 10);
        QCOMPARE(player().Mode(), TMPModes::mpPaused);

        PlayTrack(QStringLiteral("Top12")); // replaces the paused track
        const int device = player().DeviceID();
        runFor(300);
        QCOMPARE(CurrentTrack, 12);
        QCOMPARE(player().DeviceID(), device);

        player().Stop();
        runFor(TrackMs + 300);
        QCOMPARE(CurrentTrack, 12);
        QCOMPARE(player().Mode(), TMPModes::mpStopped);
    }

    void nextInRepeatPlaysTheFollowingTrack() {
        PlayTrack(QStringLiteral("Top20"));
        PlayMode = ModeRepeat;
        transport().nextClick();
        QCOMPARE(CurrentTrack, 21);
        QCOMPARE(player().Mode(), TMPModes::mpPlaying);
    }

    void pauseThenPlayResumesWhereItWasAndGoesOnToTheNext() {
        PlayTrack(QStringLiteral("Top4"));
        runFor(400);
        transport().playClick();
        QCOMPARE(Form2->play->text(), QStringLiteral("Play"));
        QCOMPARE(player().Mode(), TMPModes::mpPaused);
        const qint64 pausedAt = player().Position();
        QVERIFY(pausedAt > 200 && pausedAt < 800);
        runFor(500);
        QCOMPARE(player().Position(), pausedAt);

        transport().playClick(); // the item offers "Play" now
        QCOMPARE(Form2->play->text(), QStringLiteral("Pause"));
        QCOMPARE(player().Mode(), TMPModes::mpPlaying);
        runFor(150);
        const qint64 resumedAt = player().Position();
        QVERIFY2(resumedAt >= pausedAt && resumedAt <= pausedAt + 400,
                 qPrintable(QString::number(resumedAt)));
        // The rest of the track plays, then the next one by the play order.
        QTRY_COMPARE_WITH_TIMEOUT(CurrentTrack, 5, TrackMs);
    }

    // The item changes only when chosen: Next from the paused state plays while it offers
    // "Play", and choosing it then plays on and offers "Pause".
    void nextFromPausedLeavesTheItemOfferingPlay() {
        PlayTrack(QStringLiteral("Top14"));
        transport().playClick();
        QCOMPARE(player().Mode(), TMPModes::mpPaused);
        transport().nextClick();
        QCOMPARE(CurrentTrack, 15);
        QCOMPARE(player().Mode(), TMPModes::mpPlaying);
        QCOMPARE(transport().Item(), PlayItem::OffersPlay);
        QCOMPARE(Form2->play->text(), QStringLiteral("Play"));
        transport().playClick();
        QCOMPARE(player().Mode(), TMPModes::mpPlaying);
        QCOMPARE(Form2->play->text(), QStringLiteral("Pause"));
    }

    void pauseWhenNeitherPlayingNorPausedOnlyRelabels() {
        PlayTrack(QStringLiteral("Top8"));
        player().Stop();
        const qint64 at = player().Position();
        transport().playClick();
        QCOMPARE(Form2->play->text(), QStringLiteral("Play"));
        QCOMPARE(player().Mode(), TMPModes::mpStopped);
        QCOMPARE(player().Position(), at);
    }

    void withNoDeviceOpenPauseAndPlayFailNextRecoversAndALateNotificationIsIgnored() {
        PlayTrack(QStringLiteral("Top9"));
        QVERIFY_THROWS_EXCEPTION(std::exception, PlayTrack(QStringLiteral("Top0")));
        QCOMPARE(player().DeviceID(), 0);
        const QString noDevice = QStringLiteral("Kein MCI-Gerät geöffnet");
        QCOMPARE(expectNoDevice([] { transport().playClick(); }), noDevice);
        QCOMPARE(Form2->play->text(), QStringLiteral("Play"));
        QCOMPARE(expectNoDevice([] { transport().playClick(); }), noDevice);
        QCOMPARE(Form2->play->text(), QStringLiteral("Pause"));
        transport().MediaPlayer1Notify(); // the aborted track's notification: no error, no track
        runFor(200);
        QCOMPARE(player().DeviceID(), 0);
        QCOMPARE(CurrentTrack, 9);
        // Next does not need an open device: it starts the track after the last one.
        PlayMode = ModeInOrder;
        transport().nextClick();
        QVERIFY(player().DeviceID() != 0);
        QCOMPARE(player().Mode(), TMPModes::mpPlaying);
        QCOMPARE(CurrentTrack, 10);
    }

    // After a first track that could not start, nothing has played: Next in the
    // orders that follow the catalogue begins at its first track.
    void nextWithNothingPlayedYetStartsAtTheFirstTrack_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("expected"); // 0: any track
        QTest::newRow("Nach der Reihe") << ModeInOrder << 1;
        QTest::newRow("Dauerschleife") << ModeRepeat << 1;
        QTest::newRow("Zufällig") << ModeRandom << 0;
    }
    void nextWithNothingPlayedYetStartsAtTheFirstTrack() {
        QFETCH(QString, mode);
        QFETCH(int, expected);
        CurrentTrack = 0;
        QVERIFY_THROWS_EXCEPTION(std::exception, PlayTrack(QStringLiteral("Top0")));
        QCOMPARE(player().DeviceID(), 0);
        PlayMode = mode;
        QCOMPARE(expectNoDevice([] { transport().nextClick(); }),
                 QStringLiteral("(nothing thrown)"));
        QCOMPARE(player().Mode(), TMPModes::mpPlaying);
        if (expected)
            QCOMPARE(CurrentTrack, expected);
        else
            QVERIFY(CurrentTrack >= 1 && CurrentTrack <= 39);
        QCOMPARE(Form1->ListBox1->currentRow(), CurrentTrack - 1);
        // Then on in the chosen order.
        transport().nextClick();
        if (expected)
            QCOMPARE(CurrentTrack, 2);
    }

    void manyQuickCommandsLeaveOneTrackAndOneFile() {
        PlayTrack(QStringLiteral("Top1"));
        PlayMode = ModeRandom;
        QRandomGenerator choose(7);
        for (int i = 0; i < 50; ++i) {
            if (choose.bounded(2) == 0) {
                transport().nextClick();
            } else {
                transport().playClick();
            }
            QCoreApplication::processEvents();
        }
        runFor(300);
        QVERIFY(player().DeviceID() != 0);
        QVERIFY(player().Mode() == TMPModes::mpPlaying || player().Mode() == TMPModes::mpPaused);
        QCOMPARE(QDir(TempTrackFile::Directory()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    // Many Nexts at once end where as many one after the other would, opening only the last.
    void manyNextsAtOnceWalkThePlayOrder_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("from"); // 0: nothing played yet
        QTest::addColumn<int>("times");
        QTest::addColumn<int>("expected"); // 0: any track
        QTest::newRow("in order") << ModeInOrder << 5 << 3 << 8;
        QTest::newRow("in order over the end") << ModeInOrder << 37 << 5 << 3;
        QTest::newRow("repeat, whole rounds") << ModeRepeat << 10 << 78 << 10;
        QTest::newRow("nothing played yet") << ModeInOrder << 0 << 4 << 4;
        QTest::newRow("random") << ModeRandom << 12 << 10000 << 0;
    }
    void manyNextsAtOnceWalkThePlayOrder() {
        QFETCH(QString, mode);
        QFETCH(int, from);
        QFETCH(int, times);
        QFETCH(int, expected);
        if (from)
            PlayTrack(QStringLiteral("Top%1").arg(from));
        else {
            CurrentTrack = 0;
            QVERIFY_THROWS_EXCEPTION(std::exception, PlayTrack(QStringLiteral("Top0")));
        }
        PlayMode = mode;
        int opened = 0;
        const QMetaObject::Connection counting = connect(
            &MusicReports::Instance(), &MusicReports::TrackStarted, this, [&opened] { ++opened; });
        transport().Next(times);
        disconnect(counting);
        QCOMPARE(opened, 1);
        QCOMPARE(player().Mode(), TMPModes::mpPlaying);
        if (expected)
            QCOMPARE(CurrentTrack, expected);
        else
            QVERIFY(CurrentTrack >= 1 && CurrentTrack <= 39);
    }

    void theVolumeStaysInForceForTheNextTrack() {
        PlayTrack(QStringLiteral("Top2"));
        transport().SetPlayerVolume(0);
        QCOMPARE(player().Volume(), 0);
        transport().nextClick();
        QCOMPARE(player().Volume(), 0);
        transport().SetPlayerVolume(1000);
        QCOMPARE(player().Volume(), 1000);
    }
};

QTEST_MAIN(TransportTest)
#include "transport_test.moc"
