#include "TCoolTrayIcon.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

TCoolTrayIcon::TCoolTrayIcon(const QIcon& icon, QObject* parent)
    : QObject(parent), icon_(new QSystemTrayIcon(icon, this)) {
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        // A double click arrives as Trigger followed by DoubleClick: one click event.
        if (why == QSystemTrayIcon::Trigger)
            emit Click();
    });
}

TCoolTrayIcon::~TCoolTrayIcon() { icon_->hide(); }

void TCoolTrayIcon::SetHint(const QString& text) {
    hint_ = text.left(MaxHintLength);
    icon_->setToolTip(hint_);
}

void TCoolTrayIcon::SetPopupMenu(QMenu* menu) { icon_->setContextMenu(menu); }

void TCoolTrayIcon::Show() { icon_->show(); }
