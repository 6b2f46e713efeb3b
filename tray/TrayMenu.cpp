#include "TrayMenu.h"

#include "SharedState.h"
#include "TApplication.h"
#include "TCoolTrayIcon.h"
#include "TForm2.h"
#include "Transport.h"
#include "uSettings.h"
#include "uUber.h"

#include <QAction>
#include <QMenu>

void SetUpTrayMenu(TForm2& form) {
    form.PopupMenu1 = new QMenu(&form);
    form.play = form.PopupMenu1->addAction(QStringLiteral("Pause"));
    form.next = form.PopupMenu1->addAction(QStringLiteral("Next"));
    form.Settings1 = form.PopupMenu1->addAction(QStringLiteral("Settings"));
    form.ber1 = form.PopupMenu1->addAction(QStringLiteral("Über..."));
    form.Beenden1 = form.PopupMenu1->addAction(QStringLiteral("Beenden"));

    QObject::connect(form.play, &QAction::triggered, &form, Handler([&form] { playClick(*form.play); }));
    QObject::connect(form.next, &QAction::triggered, &form, Handler([] { nextClick(); }));
    QObject::connect(form.Settings1, &QAction::triggered, &form, Handler([] {
        Form1->show();
        Form1->raise();
        Form1->activateWindow();
    }));
    QObject::connect(form.ber1, &QAction::triggered, &form, Handler([] {
        Form3->show();
        Form3->raise();
    }));
    QObject::connect(form.Beenden1, &QAction::triggered, &form, Handler([&form] { form.Quit(); }));
    form.CoolTrayIcon1->SetPopupMenu(form.PopupMenu1);
}
