/*
 * Answers the D-Bus property calls for the other adaptors from their Qt meta-objects, so that a
 * Q_PROPERTY declared there needs no code here. Takes checks the arguments first, then adaptorOf
 * finds the adaptor by its interface name and propertyOf the property. Get and GetAll send their
 * replies themselves through Send; Set writes through the property's setter and leaves the answer
 * to MediaControls::Answer.
 */
#include "MprisProperties.h"

#include "MediaControls.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMetaClassInfo>
#include <QMetaProperty>

namespace {

// A property of the adaptor by its D-Bus name; an invalid one when it has none.
QMetaProperty propertyOf(const QObject* adaptor, const QString& name) {
    const QMetaObject* meta = adaptor->metaObject();
    const int index = meta->indexOfProperty(name.toUtf8().constData());
    // An unknown name gives -1 and QObject's own objectName gives 0. Both lie below QObject's
    // count of 1, so neither can be reached from the bus.
    return index < QObject::staticMetaObject.propertyCount() ? QMetaProperty()
                                                             : meta->property(index);
}

} // namespace

MprisProperties::MprisProperties(MediaControls* controls)
    : QDBusAbstractAdaptor(controls), controls_(controls) {
    // PropertiesChanged is sent by the media controls themselves.
    setAutoRelaySignals(false);
}

QObject* MprisProperties::adaptorOf(const QString& interface) const {
    for (QObject* child : controls_->children()) {
        if (child == this)
            continue;
        const QMetaObject* meta = child->metaObject();
        // Matches the class info an adaptor declares with Q_CLASSINFO; a child without it gives -1
        // and is passed over.
        const int info = meta->indexOfClassInfo("D-Bus Interface");
        if (info >= 0 && interface == QLatin1String(meta->classInfo(info).value()))
            return child;
    }
    return nullptr;
}

void MprisProperties::Get(const QDBusMessage& call) {
    if (!controls_->Takes(call, "ss"))
        return;
    const QString interface = call.arguments().at(0).toString();
    const QString name = call.arguments().at(1).toString();
    const QObject* adaptor = adaptorOf(interface);
    const QMetaProperty property = adaptor ? propertyOf(adaptor, name) : QMetaProperty();
    if (!property.isValid() || !property.isReadable()) {
        controls_->Refuse(call, QDBusError::InvalidArgs,
                          QStringLiteral("Keine Eigenschaft %1.%2").arg(interface, name));
        return;
    }
    call.setDelayedReply(true);
    // The QDBusVariant makes the reply's type v, as the standard interface has it; a bare double
    // such as Volume would go out as d.
    controls_->Send(call.createReply(QVariant::fromValue(QDBusVariant(property.read(adaptor)))));
}

void MprisProperties::GetAll(const QDBusMessage& call) {
    if (!controls_->Takes(call, "s"))
        return;
    const QString interface = call.arguments().at(0).toString();
    // Stays empty for an unknown interface, which is thus answered with an empty map and not with
    // an error.
    QVariantMap all;
    if (const QObject* adaptor = adaptorOf(interface)) {
        const QMetaObject* meta = adaptor->metaObject();
        // Starting after QObject's own properties leaves out objectName.
        for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i)
            if (meta->property(i).isReadable())
                all.insert(QLatin1String(meta->property(i).name()),
                           meta->property(i).read(adaptor));
    }
    call.setDelayedReply(true);
    controls_->Send(call.createReply(QVariant::fromValue(all)));
}

void MprisProperties::Set(const QDBusMessage& call) {
    if (!controls_->Takes(call, "ssv"))
        return;
    const QString interface = call.arguments().at(0).toString();
    const QString name = call.arguments().at(1).toString();
    const QVariant value = call.arguments().at(2).value<QDBusVariant>().variant();
    QObject* adaptor = adaptorOf(interface);
    const QMetaProperty property = adaptor ? propertyOf(adaptor, name) : QMetaProperty();
    if (!property.isValid()) {
        controls_->Refuse(call, QDBusError::InvalidArgs,
                          QStringLiteral("Keine Eigenschaft %1.%2").arg(interface, name));
        return;
    }
    if (!property.isWritable()) {
        controls_->Refuse(call, QDBusError::PropertyReadOnly,
                          QStringLiteral("%1.%2 kann nur gelesen werden").arg(interface, name));
        return;
    }
    // QMetaProperty::write would convert a differing type by itself, so the types are compared
    // exactly. Volume is a double: sent as the 32-bit integer 1, it is refused with "nimmt double,
    // nicht int".
    if (value.metaType() != property.metaType()) {
        controls_->Refuse(call, QDBusError::InvalidArgs,
                          QStringLiteral("%1.%2 nimmt %3, nicht %4")
                              .arg(interface, name, QLatin1String(property.metaType().name()),
                                   QLatin1String(value.metaType().name())));
        return;
    }
    // A failure in the setter becomes the call's error; otherwise Qt sends the empty reply.
    controls_->Answer(call, [&] { property.write(adaptor, value); });
}
