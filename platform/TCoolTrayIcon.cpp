#include "TCoolTrayIcon.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QSystemTrayIcon>

#include "TrayBusConnection.h"

namespace {

// Qt's XEmbed tray icon is a widget of this class; its mouse events show the
// button's release, which QSystemTrayIcon::activated does not report.
bool isXEmbedIconWidget(QObject* object) {
    return object->isWidgetType() && object->inherits("QSystemTrayIconSys");
}

} // namespace

TCoolTrayIcon::TCoolTrayIcon(QObject* parent) : QObject(parent) {
    // The icon's widget comes and goes with the tray host, so watch for it
    // application-wide rather than on one widget.
    QApplication::instance()->installEventFilter(this);
}

TCoolTrayIcon::~TCoolTrayIcon() {
    if (icon_)
        icon_->hide();
}

QIcon TCoolTrayIcon::ApplicationIcon() {
    QIcon icon;
    const QDir assets(QStringLiteral(":/assets"));
    // Picked by hand: a name filter would bring in the regular-expression engine for this alone.
    for (const QString& name : assets.entryList(QDir::Files)) {
        if (name.startsWith(QLatin1String("pellamor-")) && name.endsWith(QLatin1String(".png")))
            icon.addFile(assets.filePath(name));
    }
    return icon;
}

void TCoolTrayIcon::SetIcon(const QIcon& icon) {
    image_ = icon;
    if (icon_)
        icon_->setIcon(icon);
}

void TCoolTrayIcon::SetHint(const QString& text) {
    hint_ = text.left(MaxHintLength);
    if (icon_)
        icon_->setToolTip(hint_);
}

void TCoolTrayIcon::SetPopupMenu(QMenu* menu) {
    menu_ = menu;
    if (icon_)
        icon_->setContextMenu(menu);
}

void TCoolTrayIcon::Show() {
    if (!icon_) {
        icon_ = new QSystemTrayIcon(image_, this);
        icon_->setToolTip(hint_);
        icon_->setContextMenu(menu_);
        connect(icon_, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason why) { onActivated(why); });
        iconIsNew_ = true;
    }
    icon_->show();
    watchBusConnection();
}

void TCoolTrayIcon::watchBusConnection() {
    // A StatusNotifierItem has its connection once shown.
    if (!iconIsNew_ || !icon_->isVisible())
        return;
    iconIsNew_ = false;
    delete bus_;
    bus_ = new TrayBusConnection(busNumber_, this);
    if (bus_->Number() > 0)
        busNumber_ = bus_->Number();
    connect(bus_, &TrayBusConnection::Ended, this, &TCoolTrayIcon::makeAgain);
}

void TCoolTrayIcon::makeAgain() {
    delete icon_;
    icon_ = nullptr;
    Show();
}

bool TCoolTrayIcon::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return false;
    if (!isXEmbedIconWidget(watched))
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;

    if (type == QEvent::MouseButtonPress) {
        leftPressedOnIcon_ = true;
        pressBeingHandled_ = true; // the widget reports it as an activation next
        return false;
    }
    const bool wasPressedOnIcon = leftPressedOnIcon_;
    leftPressedOnIcon_ = false;
    pressBeingHandled_ = false;
    // A double click's second press ends here: its release raises nothing.
    if (type == QEvent::MouseButtonRelease && wasPressedOnIcon &&
        static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint()))
        emit Click();
    return false;
}

void TCoolTrayIcon::onActivated(int reason) {
    if (reason != QSystemTrayIcon::Trigger)
        return;
    if (pressBeingHandled_) {
        pressBeingHandled_ = false; // the release raises the click
        return;
    }
    emit Click(); // an activation over D-Bus
}
