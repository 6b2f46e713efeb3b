// PlayTrack against the real media device (SDL's dummy driver) and the test
// catalogue: which track a request plays, what it announces, what it leaves on
// disk, and how it fails.

#include "Catalogue.h"
#include "MusicState.h"
#include "PlayTrack.h"
#include "TCoolTrayIcon.h"
#include "TForm2.h"
#include "TMediaPlayer.h"
#include "TResources.h"
#include "TempTrackFile.h"
#include "TrayMenu.h"
#include "uSettings.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>

#include <set>
#include <sys/stat.h>

// Sends PlayTrack mode codes, track names and bad requests, and reads the outcome from the global
// CurrentTrack, the two forms, the player and the temporary file. initTestCase builds the forms
// once and every test shares them, so the track playing and CurrentTrack carry over from one test
// to the next. A test whose result depends on the starting track therefore sets it first.
class PlayTrackTest : public QObject {
    Q_OBJECT

    static bool anyErrorBoxShown() {
        // A message box is a window even when it has a parent, so this list includes it; a hidden
        // one does not count.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(widget) && widget->isVisible())
                return true;
        return false;
    }

    static QByteArray trackBytes(int n) {
        // A resource that cannot be opened gives an empty array, which shows up only in the
        // caller's comparison.
        QFile file(QStringLiteral(":/rcdata/TOP%1").arg(n));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase() {
        // Start-up order: the dancer window plays before its tray menu and the
        // settings window exist.
        new TForm2;
        QVERIFY(Form1 == nullptr);
        QVERIFY2(!anyErrorBoxShown(), "the first track must start without an error box");
        QVERIFY(CurrentTrack >= 1 && CurrentTrack <= Catalogue::TrackCount);
        QCOMPARE(Form2->MediaPlayer1->Mode(), TMPModes::mpPlaying);
        // There is no list yet to take a title from; once Form1 exists, the hint is expected to
        // equal the list entry's text.
        QCOMPARE(Form2->CoolTrayIcon1->Hint(), QStringLiteral("hello"));
        SetUpTrayMenu(*Form2);
        new TForm1;
        QCOMPARE(Form1->ListBox1->count(), Catalogue::TrackCount);
    }

    void cleanupTestCase() {
        // The files go last, after the form whose player was given them.
        delete Form1;
        delete Form2;
        TempTrackFile::DeleteAll();
    }

    void modeCodes_data() {
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("expected");
        QTest::newRow("in order 38 -> 39") << 38 << ModeInOrder << 39;
        QTest::newRow("in order 39 -> 1") << 39 << ModeInOrder << 1;
        QTest::newRow("in order 1 -> 2") << 1 << ModeInOrder << 2;
        // Asked for directly, this code steps on, 5 to 6; playing the same track again happens at
        // a track's end, on the device already open.
        QTest::newRow("repeat advances like in order") << 5 << ModeRepeat << 6;
        QTest::newRow("repeat 39 -> 1") << 39 << ModeRepeat << 1;
    }
    void modeCodes() {
        QFETCH(int, current);
        QFETCH(QString, mode);
        QFETCH(int, expected);
        // Set directly, so the step starts from the row's number without that track having to play
        // first.
        CurrentTrack = current;
        PlayTrack(mode);
        QCOMPARE(CurrentTrack, expected);
        QCOMPARE(Form2->MediaPlayer1->Mode(), TMPModes::mpPlaying);
    }

    void randomCoversEveryTrackIncludingTheCurrentOne() {
        SeedTrackRandom(12345);
        std::set<int> seen;
        bool repeatedCurrent = false;
        // Stops once all 39 tracks and one immediate repeat have been seen; 400 draws allow about
        // ten per track.
        for (int draw = 0; draw < 400 && (seen.size() < 39 || !repeatedCurrent); ++draw) {
            // Read before the call, which overwrites CurrentTrack.
            const int before = CurrentTrack;
            PlayTrack(ModeRandom);
            QVERIFY(CurrentTrack >= 1 && CurrentTrack <= 39);
            repeatedCurrent = repeatedCurrent || CurrentTrack == before;
            seen.insert(CurrentTrack);
        }
        QCOMPARE(int(seen.size()), 39);
        QVERIFY(repeatedCurrent);
    }

    void trackNameSetsCurrentTrackListAndHint_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("expected");
        QTest::newRow("Top7") << QStringLiteral("Top7") << 7;
        QTest::newRow("Top23") << QStringLiteral("Top23") << 23;
        QTest::newRow("case is ignored") << QStringLiteral("tOP39") << 39;
    }
    void trackNameSetsCurrentTrackListAndHint() {
        QFETCH(QString, request);
        QFETCH(int, expected);
        PlayTrack(request);
        QCOMPARE(CurrentTrack, expected);
        // Rows count from 0 and tracks from 1, so Top7 is row 6.
        QCOMPARE(Form1->ListBox1->currentRow(), expected - 1);
        QCOMPARE(Form2->CoolTrayIcon1->Hint(), Form1->ListBox1->item(expected - 1)->text());
    }

    void theTrackIsPlayedFromOnePrivateFile() {
        PlayTrack(QStringLiteral("Top19"));
        const QDir dir(TempTrackFile::Directory());
        // Hidden entries are listed too, so a file left by any earlier track would fail this.
        QCOMPARE(dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("temp666.mp3")});
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(dir.path()).constData(), &info), 0);
        // The mask drops the file type bits from st_mode and leaves the permissions: the owner
        // alone may enter.
        QCOMPARE(info.st_mode & 0777, 0700u);
        QCOMPARE(::stat(QFile::encodeName(TempTrackFile::Path()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);
        QCOMPARE(Form2->MediaPlayer1->FileName, TempTrackFile::Path());
        QFile file(TempTrackFile::Path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), trackBytes(19));
    }

    void unknownNameFailsAndLeavesCurrentTrack_data() {
        QTest::addColumn<QString>("request");
        QTest::newRow("Top0") << QStringLiteral("Top0");
        QTest::newRow("Top40") << QStringLiteral("Top40");
        QTest::newRow("a path") << QStringLiteral("../tracks/TOP1");
        QTest::newRow("empty") << QString();
    }
    void unknownNameFailsAndLeavesCurrentTrack() {
        QFETCH(QString, request);
        // Gives a known current track and an open device, so the checks after the failure have
        // something to compare with.
        PlayTrack(QStringLiteral("Top3"));
        try {
            PlayTrack(request);
            QFAIL("PlayTrack must fail for a name that is not in the catalogue");
        } catch (const EResNotFound& e) {
            // The message carries the request as given; the empty one leaves two spaces in a row.
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Ressource %1 nicht gefunden").arg(request));
        }
        QCOMPARE(CurrentTrack, 3);
        // The old track was stopped and closed before the lookup failed.
        QCOMPARE(Form2->MediaPlayer1->DeviceID(), 0);
        QVERIFY(!TempTrackFile::Exists());
    }

    // PlayTrack itself has no next track to give then; Next begins at track 1
    // (transport_test).
    void inOrderWithNoTrackYetFailsToFindTheModeCode() {
        // 0 means that no track has played; the request must fail like an unknown name and not
        // move on to 1.
        CurrentTrack = 0;
        QVERIFY_THROWS_EXCEPTION(EResNotFound, PlayTrack(ModeInOrder));
        QCOMPARE(CurrentTrack, 0);
    }
};

// The forms are widgets and need the QApplication that this macro creates.
QTEST_MAIN(PlayTrackTest)
#include "playtrack_test.moc"
