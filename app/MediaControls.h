#pragma once
// The desktop's media controls and media keys: the program as an MPRIS 2 player on the session
// bus (bus name org.mpris.MediaPlayer2.pellamor, object /org/mpris/MediaPlayer2), with the
// interfaces org.mpris.MediaPlayer2 (MprisRoot) and org.mpris.MediaPlayer2.Player (MprisPlayer).
//
// Contract:
// - Made after the three windows, once the first track has started; Register() offers the
//   interface on the bus at the event loop's first turn, so that nothing of it comes before the
//   first sound. Without a session bus (or with the name held by another program) the program
//   runs on without the interface, and says nothing.
// - Learns of tracks, play state, volume and play order only from MusicReports, and tells the
//   bus of each change a client shows with org.freedesktop.DBus.Properties.PropertiesChanged,
//   naming the changed properties only.
// - Calls from the bus run the same handlers as the tray menu and the settings window, on the
//   GUI thread. A handler's failure shows the program's error box, as a click's would, and is
//   answered with org.freedesktop.DBus.Error.Failed and the same text.
// - Deleted before the windows; nothing is called on the bus after that.
// GUI thread only.

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

class QDBusMessage;
class MprisPlayer;
class MprisRoot;

class MediaControls : public QObject {
    Q_OBJECT
public:
    static constexpr const char* ServiceName = "org.mpris.MediaPlayer2.pellamor";
    static constexpr const char* ObjectPath = "/org/mpris/MediaPlayer2";

    MediaControls();
    ~MediaControls() override;

    // Asks for the bus at the event loop's next turn.
    void Register();
    bool Registered() const { return registered_; }

    // Sends PropertiesChanged for `interface` with these properties, when registered.
    void PropertiesChanged(const QString& interface, const QVariantMap& changed) const;
    // Runs a handler for a method call from the bus: a failure shows the error box and is the
    // call's answer (Failed, with the box's text); otherwise the call is answered as usual.
    static void Answer(const QDBusMessage& call, const std::function<void()>& handler);

private:
    void registerNow();

    bool registered_ = false; // first: the adaptors made below ask for it
    MprisRoot* root_;
    MprisPlayer* player_;
};
