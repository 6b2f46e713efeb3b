// The desktop's media controls on a private session bus of this test's own, worked from a second
// connection as a desktop's panel would: the play order both ways by its table, the volume and
// its clamping, pause and play decided on what plays whatever the tray item reads, and
// PropertiesChanged naming the changed properties only; a track started again is a seek.

#include "Lifecycle.h"
#include "MediaControls.h"
#include "MusicState.h"
#include "PlayTrack.h"
#include "TForm2.h"
#include "TMediaPlayer.h"
#include "TempTrackFile.h"
#include "Transport.h"
#include "uSettings.h"

#include <QAction>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QProcess>
#include <QProgressBar>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <cmath>
#include <utility>

namespace {
// The bus name and the object path under which players are found by the MPRIS standard. Player is
// the interface whose properties are tested, and Properties is the general D-Bus interface through
// which they are read, written and announced.
const QString Name = QStringLiteral("org.mpris.MediaPlayer2.pellamor");
const QString Path = QStringLiteral("/org/mpris/MediaPlayer2");
const QString Player = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString Properties = QStringLiteral("org.freedesktop.DBus.Properties");
// Filled in by main before the tests run, and used by initTestCase to open the second connection.
QString busAddress;

// Gives null for an unknown name, and the callers use the result unchecked, so the names must
// match those in the window.
QRadioButton* radio(const QString& name) {
    return Form1->findChild<QRadioButton*>(name);
}

// The buttons exclude one another, so the first one found checked is the answer. The result is
// empty if none is.
QString checkedRadio() {
    for (const char* name : {"RadioButton1", "RadioButton2", "RadioButton3"})
        if (radio(QLatin1String(name))->isChecked())
            return QLatin1String(name);
    return {};
}

TMediaPlayer& device() {
    return *Form2->MediaPlayer1;
}

// Pauses as the tray menu's item offering "Pause" does.
void pauseFromTheTray() {
    Transport::Instance().Pause();
}
} // namespace

// Both ends of the bus live in this one thread: the controls answer on the session bus while
// client calls them over a connection of its own. The event loop therefore has to run during a
// call and while signals arrive. Announcements gather in changes until settle takes them, so each
// test clears what its own preparation caused before it acts. The windows, radio buttons and
// volume are shared by all tests.
class MediaControlsTest : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> changes; // PropertiesChanged of the player's interface, in order
    int seeks = 0;

public slots:
    // The signal names the interface it speaks for, and changes of others are dropped, so the
    // counts in the tests concern the player alone.
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList&) {
        if (interface == Player)
            changes << changed;
    }
    // A track started again begins at 0. Any other position fails and returns before the count
    // goes up, so a test waiting for the seek fails as well.
    void seeked(qlonglong position) {
        QCOMPARE(position, 0);
        ++seeks;
    }

private:
    MediaControls* controls = nullptr;
    // QDBusConnection has no default constructor, so this starts as an unconnected one and is
    // replaced in initTestCase once the bus address is known.
    QDBusConnection client{QString()};

    QDBusMessage call(const QString& interface, const QString& method,
                      const QVariantList& args = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(Name, Path, interface, method);
        message.setArguments(args);
        // The player answers on this thread: the wait lets the event loop run.
        return client.call(message, QDBus::BlockWithGui, 5000);
    }
    // Get replies with a variant inside the message, which is unwrapped here to the plain value.
    // An error reply gives an invalid QVariant.
    QVariant get(const QString& property) {
        const QDBusMessage reply = call(Properties, QStringLiteral("Get"), {Player, property});
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    // The value is wrapped in a QDBusVariant because Set takes a variant; sent bare, it would not
    // match the method's signature. A failed comparison ends this helper alone, and the calling
    // test goes on.
    void set(const QString& property, const QVariant& value) {
        const QDBusMessage reply =
            call(Properties, QStringLiteral("Set"),
                 {Player, property, QVariant::fromValue(QDBusVariant(value))});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    }
    // Waits for the signals the last call caused, then takes them.
    QList<QVariantMap> settle() {
        // Signals reach the client only while the event loop runs, so the wait has to come first.
        // The exchange leaves the list empty, and the next call returns just what came after this
        // one.
        QTest::qWait(100);
        return std::exchange(changes, {});
    }

private slots:
    void initTestCase() {
        // The windows come first, since the radio buttons, the volume slider and the player used
        // from here on belong to them.
        CreateWindows();
        PlayMode = ModeRepeat; // one track stays, so nothing changes under the test
        radio(QStringLiteral("RadioButton1"))->setChecked(true);
        controls = new MediaControls;
        controls->Register();
        // Waits with the event loop running, as registration need not be finished when Register
        // returns.
        QTRY_VERIFY(controls->Registered());
        // Paused, no track ends and starts another under the tests of the order and volume.
        pauseFromTheTray();
        // A separate connection makes calls and signals travel over the bus, as they do between
        // two programs.
        client = QDBusConnection::connectToBus(busAddress, QStringLiteral("desktop"));
        QVERIFY(client.isConnected());
        // SLOT names the slot by text, so its argument types must match the declaration of
        // propertiesChanged. A mismatch shows up here at run time, not when compiling.
        QVERIFY(client.connect(Name, Path, Properties, QStringLiteral("PropertiesChanged"), this,
                               SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
        QVERIFY(client.connect(Name, Path, Player, QStringLiteral("Seeked"), this,
                               SLOT(seeked(qlonglong))));
    }
    void cleanupTestCase() {
        // Goes before the windows, whose buttons and slider it works on.
        delete controls;
        DestroyWindows();
        TempTrackFile::DeleteAll();
    }

    // Three radio buttons stand for two properties. RadioButton1 reads as Shuffle false and
    // "Track", RadioButton2 as true and "Playlist", RadioButton3 as false and "Playlist". A
    // written "None" has no button of its own and is read back as "Playlist".
    void writingTheOrderChecksARadioButtonByTheTable_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("shuffle");
        QTest::addColumn<QString>("loop");
        const QString repeat = QStringLiteral("RadioButton1"),
                      random = QStringLiteral("RadioButton2"),
                      inOrder = QStringLiteral("RadioButton3");
        const QString shuffle = QStringLiteral("Shuffle"), loop = QStringLiteral("LoopStatus");
        QTest::newRow("shuffle on")
            << inOrder << shuffle << QVariant(true) << random << true << "Playlist";
        // Turning shuffle off has to choose another order, and it is RadioButton3. The next row
        // shows that a repeated track is left alone, because shuffle was already off.
        QTest::newRow("shuffle off from random")
            << random << shuffle << QVariant(false) << inOrder << false << "Playlist";
        QTest::newRow("shuffle off keeps repeat")
            << repeat << shuffle << QVariant(false) << repeat << false << "Track";
        QTest::newRow("loop track")
            << random << loop << QVariant("Track") << repeat << false << "Track";
        QTest::newRow("loop none from repeat")
            << repeat << loop << QVariant("None") << inOrder << false << "Playlist";
        QTest::newRow("loop playlist from repeat")
            << repeat << loop << QVariant("Playlist") << inOrder << false << "Playlist";
        QTest::newRow("loop none keeps random")
            << random << loop << QVariant("None") << random << true << "Playlist";
        // Set still answers normally for a word it does not know; the order simply stays as it
        // was.
        QTest::newRow("an unknown loop keeps repeat")
            << repeat << loop << QVariant("Sometimes") << repeat << false << "Track";
    }
    void writingTheOrderChecksARadioButtonByTheTable() {
        QFETCH(QString, before);
        QFETCH(QString, property);
        QFETCH(QVariant, value);
        QFETCH(QString, after);
        QFETCH(bool, shuffle);
        QFETCH(QString, loop);
        radio(before)->setChecked(true);
        // Throws away the announcement that choosing the starting button may have caused, so that
        // only the write is counted.
        settle();

        set(property, value);
        QCOMPARE(checkedRadio(), after);
        // The window's button and the global PlayMode have to agree, so the expected mode is
        // worked out from the expected button.
        const QString mode = after == QLatin1String("RadioButton1")   ? ModeRepeat
                             : after == QLatin1String("RadioButton2") ? ModeRandom
                                                                      : ModeInOrder;
        QCOMPARE(PlayMode, mode);
        QCOMPARE(get(QStringLiteral("Shuffle")).toBool(), shuffle);
        QCOMPARE(get(QStringLiteral("LoopStatus")).toString(), loop);
        // One announcement, of the pair as it now reads.
        const QList<QVariantMap> announced = settle();
        // This holds even for the rows in which the order stays the same: a write is followed by
        // one signal with both properties, changed or not.
        QCOMPARE(announced.size(), 1);
        QCOMPARE(announced[0], (QVariantMap{{QStringLiteral("Shuffle"), shuffle},
                                            {QStringLiteral("LoopStatus"), loop}}));
    }

    // Here the change comes from the window, and only properties with a new value are named. From
    // random to in order, Shuffle goes from true to false while LoopStatus stays "Playlist" and is
    // left out. From repeat to random both change.
    void theWindowsOrderIsAnnouncedByWhatChanged_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QVariantMap>("announced");
        QTest::newRow("random to in order")
            << "RadioButton2"
            << "RadioButton3" << QVariantMap{{QStringLiteral("Shuffle"), false}};
        QTest::newRow("in order to repeat")
            << "RadioButton3"
            << "RadioButton1" << QVariantMap{{QStringLiteral("LoopStatus"), "Track"}};
        QTest::newRow("repeat to random")
            << "RadioButton1"
            << "RadioButton2"
            << QVariantMap{{QStringLiteral("Shuffle"), true},
                           {QStringLiteral("LoopStatus"), "Playlist"}};
    }
    void theWindowsOrderIsAnnouncedByWhatChanged() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QVariantMap, announced);
        radio(before)->setChecked(true);
        settle();
        radio(after)->setChecked(true);
        const QList<QVariantMap> changed = settle();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0], announced);
        // Back to repeat, so that the same track stays on for whatever runs next.
        radio(QStringLiteral("RadioButton1"))->setChecked(true);
        settle();
    }

    // The slider runs from 0 to 1000 for volumes from 0.0 to 1.0. So 0.25 becomes 250, 1.7 is held
    // at 1000, and 0.6004 falls on step 600 and is read back as 0.6.
    void theVolumeIsTheSlidersAndIsClamped_data() {
        QTest::addColumn<double>("written");
        QTest::addColumn<int>("slider");
        QTest::newRow("a quarter") << 0.25 << 250;
        QTest::newRow("above full") << 1.7 << 1000;
        QTest::newRow("below silent") << -0.5 << 0;
        // Expects 0 because the row before leaves the slider at 0, so the two rows have to stay
        // together in this order.
        QTest::newRow("not a number changes nothing") << std::nan("") << 0;
        QTest::newRow("between two steps") << 0.6004 << 600;
    }
    void theVolumeIsTheSlidersAndIsClamped() {
        QFETCH(double, written);
        QFETCH(int, slider);
        set(QStringLiteral("Volume"), written);
        QCOMPARE(Form1->TrackBar2->value(), slider);
        QCOMPARE(Form1->ProgressBar2->value(), slider);
        // The slider, the bar, the device and the property read back must all show the same
        // volume.
        QCOMPARE(device().Volume(), slider);
        QCOMPARE(get(QStringLiteral("Volume")).toDouble(), slider / 1000.0);
        settle();
    }

    void theSlidersVolumeIsAnnounced() {
        // A slider signals only when its value changes, so this must differ from the 600 left by
        // the last row above. The announced value is 640 / 1000.
        Form1->TrackBar2->setValue(640);
        const QList<QVariantMap> changed = settle();
        QCOMPARE(changed, (QList<QVariantMap>{{{QStringLiteral("Volume"), 0.64}}}));
        // Puts the volume back to full and clears the announcement this causes.
        Form1->TrackBar2->setValue(1000);
        settle();
    }

    // The tray label is often set to contradict what plays, to show that it has no say. The labels
    // afterwards tell whether anything was done: "Play" and "Pause" without the ampersand are
    // written by an action, while "&Play" is still the text the test put there, as when Play
    // arrives during playing.
    void pauseAndPlayAreDecidedOnWhatPlays_data() {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("playingAfter");
        QTest::addColumn<QString>("labelAfter");
        QTest::newRow("pause after next from paused") << true << "&Play"
                                                      << "Pause" << false << "Play";
        QTest::newRow("pause") << true << "&Pause"
                               << "Pause" << false << "Play";
        // Stop leaves the device paused, not stopped, so a later Play can carry on.
        QTest::newRow("stop pauses") << true << "&Play"
                                     << "Stop" << false << "Play";
        QTest::newRow("play while playing") << true << "&Play"
                                            << "Play" << true << "&Play";
        QTest::newRow("play") << false << "&Play"
                              << "Play" << true << "Pause";
        QTest::newRow("pause while paused") << false << "&Play"
                                            << "Pause" << false << "&Play";
        QTest::newRow("play-pause while playing") << true << "&Play"
                                                  << "PlayPause" << false << "Play";
        QTest::newRow("play-pause while paused") << false << "&Pause"
                                                 << "PlayPause" << true << "Pause";
    }
    void pauseAndPlayAreDecidedOnWhatPlays() {
        QFETCH(bool, playing);
        QFETCH(QString, label);
        QFETCH(QString, method);
        QFETCH(bool, playingAfter);
        QFETCH(QString, labelAfter);
        PlayTrack(QStringLiteral("Top5"));
        if (!playing)
            pauseFromTheTray();
        // Set after the track was started and perhaps paused, since pausing writes a label of its
        // own and would replace this one.
        Form2->play->setText(label);
        settle();

        QCOMPARE(call(Player, method).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(device().Mode(), playingAfter ? TMPModes::mpPlaying : TMPModes::mpPaused);
        QCOMPARE(Form2->play->text(), labelAfter);
        QCOMPARE(get(QStringLiteral("PlaybackStatus")).toString(),
                 playingAfter ? QStringLiteral("Playing") : QStringLiteral("Paused"));
    }

    void aNewTrackIsNewMetadataAndTheSameAgainASeek() {
        PlayTrack(QStringLiteral("Top7"));
        // The first start may be announced as new metadata; that is taken away here and the seek
        // count set to 0, so the second start is judged alone.
        settle();
        seeks = 0;
        PlayTrack(QStringLiteral("Top7"));
        QTRY_COMPARE(seeks, 1);
        // Other properties may be announced when the track starts again, but not its metadata,
        // which is the same as before.
        for (const QVariantMap& changed : settle())
            QVERIFY(!changed.contains(QStringLiteral("Metadata")));

        PlayTrack(QStringLiteral("Top12"));
        const QList<QVariantMap> changed = settle();
        QCOMPARE(changed.size(), 1);
        // A map inside a map arrives as a QDBusArgument that is still to be read, so qdbus_cast is
        // needed to get at its entries.
        const QVariantMap metadata =
            qdbus_cast<QVariantMap>(changed[0].value(QStringLiteral("Metadata")));
        QCOMPARE(
            qdbus_cast<QDBusObjectPath>(metadata.value(QStringLiteral("mpris:trackid"))).path(),
            QStringLiteral("/io/github/pellamor/Track/12"));
        // The count is still the 1 from starting Top7 again: a new track is announced by its
        // metadata and not as a seek.
        QCOMPARE(seeks, 1);
    }
};

// Written out in place of QTEST_MAIN, because the bus has to be running and its address set before
// the tests begin.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // A bus of the test's own, named before anything asks for the session bus.
    QProcess daemon;
    // With --nofork the daemon stays this process's direct child, so terminate below reaches it.
    // --print-address=1 writes the address to standard output, where it is read, and the socket is
    // made in the temporary folder.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"),
                  QStringLiteral("--print-address=1"),
                  QStringLiteral("--address=unix:tmpdir=") + QDir::tempPath()});
    // The first output is the address line, so waiting for it also shows that the bus is up.
    // Without a bus the tests cannot run, and the program ends with 1.
    if (!daemon.waitForStarted() || !daemon.waitForReadyRead(5000)) {
        qCritical("dbus-daemon did not start");
        return 1;
    }
    // The line ends in a line break, which would otherwise become part of the address.
    busAddress = QString::fromUtf8(daemon.readLine()).trimmed();
    // Qt reads this variable when the session bus is first used, so it must be set before the
    // controls are created.
    qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress.toUtf8());
    MediaControlsTest test;
    const int failures = QTest::qExec(&test, argc, argv);
    daemon.terminate();
    daemon.waitForFinished(3000);
    // qExec returns the number of failed tests, so the exit code is 0 only if there were none.
    return failures;
}

#include "media_controls_test.moc"
