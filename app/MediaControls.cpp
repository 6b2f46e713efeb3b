#include "MediaControls.h"

#include "MprisPlayer.h"
#include "MprisRoot.h"
#include "TApplication.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QTimer>

MediaControls::MediaControls() : root_(new MprisRoot(this)), player_(new MprisPlayer(this)) {}

MediaControls::~MediaControls() {
    if (!registered_)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QLatin1String(ObjectPath));
    bus.unregisterService(QLatin1String(ServiceName));
}

void MediaControls::Register() {
    QTimer::singleShot(0, this, [this] { registerNow(); });
}

void MediaControls::registerNow() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    if (!bus.registerObject(QLatin1String(ObjectPath), this, QDBusConnection::ExportAdaptors))
        return;
    // The name last: a desktop that sees it appear finds the object already there.
    if (!bus.registerService(QLatin1String(ServiceName))) {
        bus.unregisterObject(QLatin1String(ObjectPath));
        return;
    }
    registered_ = true;
}

void MediaControls::PropertiesChanged(const QString& interface, const QVariantMap& changed) const {
    if (!registered_ || changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        QLatin1String(ObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    signal << interface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

void MediaControls::Answer(const QDBusMessage& call, const std::function<void()>& handler) {
    const std::optional<QString> failure = TApplication::Guarded(handler);
    if (!failure)
        return;
    call.setDelayedReply(true);
    QDBusConnection::sessionBus().send(call.createErrorReply(QDBusError::Failed, *failure));
}
