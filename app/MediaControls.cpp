/*
 * Keeps the adaptors exported on a session bus connection of its own. Register leads to
 * registerNow, which replaces the connection, exports the object and then claims the name; once
 * that has succeeded, the end of the connection leads through connectionEnded to registerNow
 * again. registered_ spans the time between the two and gates what goes out through Send. Answer
 * and Refuse mark a call as delayed before they reply, so that Qt adds no reply of its own.
 */
#include "MediaControls.h"

#include "MprisPlayer.h"
#include "MprisProperties.h"
#include "MprisRoot.h"
#include "TApplication.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <dbus/dbus.h>

MediaControls::MediaControls()
    : root_(new MprisRoot(this)), player_(new MprisPlayer(this)),
      properties_(new MprisProperties(this)) {
    retry_.setInterval(RetryMs);
    connect(&retry_, &QTimer::timeout, this, &MediaControls::registerNow);
}

MediaControls::~MediaControls() {
    if (registered_) {
        bus_.unregisterObject(QLatin1String(ObjectPath));
        bus_.unregisterService(QLatin1String(ServiceName));
    }
    dropConnection();
}

void MediaControls::Register() {
    QTimer::singleShot(0, this, [this] { registerNow(); });
}

// A failed attempt just returns with registered_ still false. Another follows only while retry_
// runs, and connectionEnded starts it only after a first success.
void MediaControls::registerNow() {
    dropConnection();
    // connectToBus hands back the existing connection when a name is in use, so the number counts
    // up with each attempt: 1, then 2.
    const QString name = QStringLiteral("pellamor-media-controls-%1").arg(++connections_);
    bus_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    if (!bus_.isConnected())
        return;
    // libdbus holds a message whole before handing it on; one near its limit for the messages
    // held at once would stop all reading for good. Larger than this, it ends the connection.
    if (auto* raw = static_cast<DBusConnection*>(bus_.internalPointer()))
        dbus_connection_set_max_message_size(raw, MaxMessageBytes);
    // libdbus raises this signal itself when the connection is lost. The subscription belongs to
    // the connection, so each new one needs it again.
    bus_.connect(QString(), QStringLiteral(DBUS_PATH_LOCAL), QStringLiteral(DBUS_INTERFACE_LOCAL),
                 QStringLiteral("Disconnected"), this, SLOT(connectionEnded()));
    if (!bus_.registerObject(QLatin1String(ObjectPath), this, QDBusConnection::ExportAdaptors))
        return;
    // The name last: a desktop that sees it appear finds the object already there.
    if (!bus_.registerService(QLatin1String(ServiceName))) {
        bus_.unregisterObject(QLatin1String(ObjectPath));
        return;
    }
    registered_ = true;
    reconnect_ = true;
    retry_.stop();
}

void MediaControls::connectionEnded() {
    registered_ = false;
    if (!reconnect_)
        return;
    // Made again on the next turn, out of the old connection's own dispatch.
    retry_.start();
    QTimer::singleShot(0, this, [this] {
        // retry_ may have registered meanwhile; another run would drop that working connection.
        if (!registered_)
            registerNow();
    });
}

void MediaControls::dropConnection() {
    const QString name = bus_.name();
    // The handle goes first: Qt closes a connection only when the last QDBusConnection referring
    // to it is gone.
    bus_ = QDBusConnection(QString());
    if (!name.isEmpty())
        QDBusConnection::disconnectFromBus(name);
}

void MediaControls::PropertiesChanged(const QString& interface, const QVariantMap& changed) const {
    if (changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        QLatin1String(ObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    signal << interface << changed << QStringList();
    Send(signal);
}

void MediaControls::Send(const QDBusMessage& message) const {
    if (registered_)
        bus_.send(message);
}

void MediaControls::Answer(const QDBusMessage& call, const std::function<void()>& handler) const {
    // Without a failure the call stays undelayed, and Qt sends the empty reply once the slot
    // returns.
    const std::optional<QString> failure = TApplication::Caught(handler);
    if (!failure)
        return;
    call.setDelayedReply(true);
    Reply(call, failure);
}

void MediaControls::Reply(const QDBusMessage& call, const std::optional<QString>& failure) const {
    bus_.send(failure ? call.createErrorReply(QDBusError::Failed, *failure) : call.createReply());
}

bool MediaControls::Takes(const QDBusMessage& call, const char* signature) const {
    if (call.signature() == QLatin1String(signature))
        return true;
    // Get called with a single string has the signature s instead of ss and is answered "Get nimmt
    // (ss), nicht (s)."
    Refuse(call, QDBusError::InvalidArgs,
           QStringLiteral("%1 nimmt (%2), nicht (%3).")
               .arg(call.member(), QLatin1String(signature), call.signature()));
    return false;
}

void MediaControls::Refuse(const QDBusMessage& call, QDBusError::ErrorType error,
                           const QString& text) const {
    call.setDelayedReply(true);
    bus_.send(call.createErrorReply(error, text));
}
