#pragma once
// org.mpris.MediaPlayer2.Player on the media controls' object: the track that plays, the play
// state, the volume and the play order, read from the transport and as the music reports them,
// and the transport's commands. It knows no window.
//
// - PlaybackStatus is the device's: "Playing", "Paused", or "Stopped" when no track could be
//   started. Pause and Stop act only while playing, Play only while paused, PlayPause does the
//   one the state calls for; each as the pause/play item would, which then offers "Play" after a
//   pause and "Pause" after a play, whatever it offered before (after "Next" from the paused
//   state it offers "Play" while music plays). Next is the transport's "Next"; Next calls that
//   arrive together are one walk through the play order (Transport::Next), and each is answered
//   after it.
// - No previous track, no seeking, one rate (1.0): Previous, Seek and SetPosition do nothing.
// - Volume 0.0 … 1.0 is the transport's volume (0 … 1000), which the settings window's slider
//   shows; a written value is clamped to 0 … 1.
// - Shuffle and LoopStatus are the play order ("Zufällig": true, "Playlist"; "Dauerschleife":
//   false, "Track"; "Nach der Reihe": false, "Playlist", as it goes from the last title to the
//   first). Written, they set the transport's order: Shuffle true "Zufällig", false moves only
//   "Zufällig" to "Nach der Reihe"; LoopStatus "Track" "Dauerschleife", "Playlist" or "None"
//   move only "Dauerschleife" to "Nach der Reihe". After a write PropertiesChanged carries both
//   as they now are.
// - A track started again (its end in "Dauerschleife", a random draw of the same one, a
//   double-click on the playing title) is the signal Seeked(0), not a change of Metadata.
// - Every method checks its arguments' types (MediaControls::Takes).

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <deque>
#include <optional>
#include <utility>

#include "MusicReports.h"

class MediaControls;

class MprisPlayer : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    // Written out: each method takes its call whole and checks its arguments' types itself.
    Q_CLASSINFO("D-Bus Introspection",
                "  <interface name=\"org.mpris.MediaPlayer2.Player\">\n"
                "    <method name=\"Next\"/>\n"
                "    <method name=\"Previous\"/>\n"
                "    <method name=\"Pause\"/>\n"
                "    <method name=\"PlayPause\"/>\n"
                "    <method name=\"Stop\"/>\n"
                "    <method name=\"Play\"/>\n"
                "    <method name=\"Seek\">\n"
                "      <arg name=\"Offset\" type=\"x\" direction=\"in\"/>\n"
                "    </method>\n"
                "    <method name=\"SetPosition\">\n"
                "      <arg name=\"TrackId\" type=\"o\" direction=\"in\"/>\n"
                "      <arg name=\"Position\" type=\"x\" direction=\"in\"/>\n"
                "    </method>\n"
                "    <method name=\"OpenUri\">\n"
                "      <arg name=\"Uri\" type=\"s\" direction=\"in\"/>\n"
                "    </method>\n"
                "    <signal name=\"Seeked\">\n"
                "      <arg name=\"Position\" type=\"x\"/>\n"
                "    </signal>\n"
                "    <property name=\"PlaybackStatus\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"LoopStatus\" type=\"s\" access=\"readwrite\"/>\n"
                "    <property name=\"Rate\" type=\"d\" access=\"readwrite\"/>\n"
                "    <property name=\"Shuffle\" type=\"b\" access=\"readwrite\"/>\n"
                "    <property name=\"Metadata\" type=\"a{sv}\" access=\"read\"/>\n"
                "    <property name=\"Volume\" type=\"d\" access=\"readwrite\"/>\n"
                "    <property name=\"Position\" type=\"x\" access=\"read\"/>\n"
                "    <property name=\"MinimumRate\" type=\"d\" access=\"read\"/>\n"
                "    <property name=\"MaximumRate\" type=\"d\" access=\"read\"/>\n"
                "    <property name=\"CanGoNext\" type=\"b\" access=\"read\"/>\n"
                "    <property name=\"CanGoPrevious\" type=\"b\" access=\"read\"/>\n"
                "    <property name=\"CanPlay\" type=\"b\" access=\"read\"/>\n"
                "    <property name=\"CanPause\" type=\"b\" access=\"read\"/>\n"
                "    <property name=\"CanSeek\" type=\"b\" access=\"read\"/>\n"
                "    <property name=\"CanControl\" type=\"b\" access=\"read\"/>\n"
                "  </interface>\n")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(QString LoopStatus READ LoopStatus WRITE SetLoopStatus)
    Q_PROPERTY(double Rate READ Rate WRITE SetRate)
    Q_PROPERTY(bool Shuffle READ Shuffle WRITE SetShuffle)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(bool CanGoNext READ Yes)
    Q_PROPERTY(bool CanGoPrevious READ No)
    Q_PROPERTY(bool CanPlay READ Yes)
    Q_PROPERTY(bool CanPause READ Yes)
    Q_PROPERTY(bool CanSeek READ No)
    Q_PROPERTY(bool CanControl READ Yes)
public:
    explicit MprisPlayer(MediaControls* controls);

    QString PlaybackStatus() const;
    QString LoopStatus() const;
    void SetLoopStatus(const QString& status);
    double Rate() const { return 1.0; }
    void SetRate(double) {}
    bool Shuffle() const;
    void SetShuffle(bool on);
    QVariantMap Metadata() const;
    double Volume() const { return volume_ / 1000.0; }
    void SetVolume(double volume);
    qlonglong Position() const;
    bool Yes() const { return true; }
    bool No() const { return false; }

public slots:
    void Next(const QDBusMessage& call);
    void Previous(const QDBusMessage& call);
    void Pause(const QDBusMessage& call);
    void PlayPause(const QDBusMessage& call);
    void Stop(const QDBusMessage& call);
    void Play(const QDBusMessage& call);
    void Seek(const QDBusMessage& call);
    void SetPosition(const QDBusMessage& call);
    void OpenUri(const QDBusMessage& call);

signals:
    void Seeked(qlonglong Position);

private:
    void trackStarted(int track, const QString& title);
    void playStateChanged(PlayState state);
    void volumeChanged(int volume);
    void playModeChanged(const QString& mode);
    // Sets the play order, then tells the bus the order that resulted.
    void changeOrder(const QString& mode);
    void changed(const QVariantMap& properties) const;
    // Answers the Next calls that have come since the first of them, after one walk.
    void runPendingNexts();
    void sendPendingReplies();

    MediaControls* controls_;
    int track_ = 0;
    QString artist_;
    QString title_;
    qint64 lengthMs_ = 0;
    QString artUrl_;
    PlayState state_ = PlayState::Stopped;
    int volume_ = 1000;
    QString mode_;
    bool writingOrder_ = false;
    QList<QDBusMessage> pendingNexts_;
    std::deque<std::pair<QDBusMessage, std::optional<QString>>> pendingReplies_;
};
