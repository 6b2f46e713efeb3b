/*
 * Finds the tray icon's bus connection by its name, limits its message size and reports its end.
 * disconnected clears name_ at the first call, so Ended is not raised again.
 */
#include "TrayBusConnection.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTimer>
#include <dbus/dbus.h>

namespace {
// Icons that had no connection (XEmbed ones) still count: a few numbers are tried.
constexpr int kNumbersTried = 8;
} // namespace

TrayBusConnection::TrayBusConnection(int after, QObject* parent) : QObject(parent) {
    // With after = 2 the numbers 3 to 10 are tried, and the first connected one is taken.
    for (int number = after + 1; number <= after + kNumbersTried; ++number) {
        const QString name = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(number);
        // This constructor opens nothing: it refers to the connection already made under that
        // name, and is not connected if there is none.
        QDBusConnection bus(name);
        if (!bus.isConnected())
            continue;
        auto* raw = static_cast<DBusConnection*>(bus.internalPointer());
        if (!raw)
            return;
        dbus_connection_set_max_message_size(raw, MaxMessageBytes);
        bus.connect(QString(), QStringLiteral(DBUS_PATH_LOCAL),
                    QStringLiteral(DBUS_INTERFACE_LOCAL), QStringLiteral("Disconnected"), this,
                    SLOT(disconnected()));
        number_ = number;
        name_ = name;
        return;
    }
}

void TrayBusConnection::disconnected() {
    if (name_.isEmpty())
        return;
    name_.clear();
    // Out of the ended connection's own dispatch.
    QTimer::singleShot(0, this, &TrayBusConnection::Ended);
}
