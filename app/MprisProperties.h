#pragma once
// org.freedesktop.DBus.Properties on the media controls' object, in place of Qt's own: Get,
// GetAll and Set of the other interfaces' properties, with strict types. A value written must
// have the property's own D-Bus type (Volume a double, not an integer or a boolean); any other
// is answered with org.freedesktop.DBus.Error.InvalidArgs and changes nothing, as are
// arguments that are not the method's. GUI thread only.

#include <QDBusAbstractAdaptor>
#include <QString>

class QDBusMessage;
class MediaControls;

class MprisProperties : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.DBus.Properties")
    // The standard interface is described once, by Qt's own introspection.
    Q_CLASSINFO("D-Bus Introspection", "")
public:
    explicit MprisProperties(MediaControls* controls);

public slots:
    void Get(const QDBusMessage& call);
    void GetAll(const QDBusMessage& call);
    void Set(const QDBusMessage& call);

signals:
    void PropertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);

private:
    // The adaptor of that D-Bus interface, or none.
    QObject* adaptorOf(const QString& interface) const;

    MediaControls* controls_;
};
