#pragma once
// The desktop's media controls and media keys: the program as an MPRIS 2 player on the session
// bus (bus name org.mpris.MediaPlayer2.pellamor, object /org/mpris/MediaPlayer2), with the
// interfaces org.mpris.MediaPlayer2 (MprisRoot) and org.mpris.MediaPlayer2.Player (MprisPlayer),
// and their properties through org.freedesktop.DBus.Properties (MprisProperties).
//
// Contract:
// - Made after the three windows, once the first track has started; Register() offers the
//   interface on the bus at the event loop's first turn, so that nothing of it comes before the
//   first sound. Without a session bus (or with the name held by another program) the program
//   runs on without the interface, and says nothing.
// - The interface has a connection of its own, which takes no message larger than
//   MaxMessageBytes: a larger one ends that connection (one that big could otherwise stall it
//   for good). When the connection ends while registered, a new one is made at once (and again
//   every RetryMs while the bus cannot be reached), the object registered and the name taken
//   again; calls in flight on the old connection are lost with it.
// - Learns of tracks, play state, volume and play order only from MusicReports, and tells the
//   bus of each change a client shows with org.freedesktop.DBus.Properties.PropertiesChanged,
//   naming the changed properties only.
// - Calls from the bus act through the transport (and the tray's Raise), on the GUI thread. A
//   failure is answered with org.freedesktop.DBus.Error.Failed and the text the program's error
//   box would show, and shows no box: the reply is the caller's report. A call whose arguments
//   do not have the method's types is answered with org.freedesktop.DBus.Error.InvalidArgs and
//   does nothing.
// - Deleted before the windows; nothing is called on the bus after that.
// GUI thread only.

#include <QDBusConnection>
#include <QDBusError>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <optional>

class QDBusMessage;
class MprisPlayer;
class MprisProperties;
class MprisRoot;

class MediaControls : public QObject {
    Q_OBJECT
public:
    static constexpr const char* ServiceName = "org.mpris.MediaPlayer2.pellamor";
    static constexpr const char* ObjectPath = "/org/mpris/MediaPlayer2";
    // Below libdbus's limit for the messages a connection holds at once (63 MiB).
    static constexpr long MaxMessageBytes = 48L * 1024 * 1024;
    static constexpr int RetryMs = 2000;

    MediaControls();
    ~MediaControls() override;

    // Asks for the bus at the event loop's next turn.
    void Register();
    bool Registered() const { return registered_; }

    // Sends PropertiesChanged for `interface` with these properties, when registered.
    void PropertiesChanged(const QString& interface, const QVariantMap& changed) const;
    // Sends a signal of the player's object or a reply, when registered.
    void Send(const QDBusMessage& message) const;
    // Runs a handler for a method call from the bus: a failure is the call's answer (Failed,
    // with the error box's text, and no box); otherwise the call is answered as usual.
    void Answer(const QDBusMessage& call, const std::function<void()>& handler) const;
    // Answers a call whose reply was delayed: with nothing, or with Failed and `failure`.
    void Reply(const QDBusMessage& call, const std::optional<QString>& failure) const;
    // False, with InvalidArgs as the call's answer, when its arguments' D-Bus signature is not
    // `signature`.
    bool Takes(const QDBusMessage& call, const char* signature) const;
    // Answers the call with this error.
    void Refuse(const QDBusMessage& call, QDBusError::ErrorType error, const QString& text) const;

private slots:
    void connectionEnded();

private:
    void registerNow();
    void dropConnection();

    bool registered_ = false; // first: the adaptors made below ask for it
    bool reconnect_ = false;  // set once registered: an ended connection is made again
    int connections_ = 0;     // gives each connection its own name
    QDBusConnection bus_{QString()};
    QTimer retry_;
    MprisRoot* root_;
    MprisPlayer* player_;
    MprisProperties* properties_;
};
