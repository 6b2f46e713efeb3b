#include "MprisRoot.h"

#include "MediaControls.h"
#include "TApplication.h"
#include "TrayMenu.h"

#include <QDBusMessage>

MprisRoot::MprisRoot(MediaControls* controls)
    : QDBusAbstractAdaptor(controls), controls_(controls) {}

QString MprisRoot::Identity() const {
    return TApplication::Title();
}

void MprisRoot::Raise(const QDBusMessage& call) {
    if (controls_->Takes(call, ""))
        controls_->Answer(call, [] { CoolTrayIcon1Click(); });
}

void MprisRoot::Quit(const QDBusMessage& call) {
    if (!controls_->Takes(call, ""))
        return;
    // Answered first: once the dancer window has closed, the program ends before a reply made
    // afterwards could leave.
    QMetaObject::invokeMethod(
        this, [] { TApplication::Guarded([] { Beenden1Click(); }); }, Qt::QueuedConnection);
}
