#include "TrayMenu.h"

#include "SharedState.h"
#include "TApplication.h"
#include "TCoolTrayIcon.h"
#include "TForm2.h"
#include "TMenuAccelerators.h"
#include "Transport.h"
#include "WindowActivation.h"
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
    // playClick reads the label the pass leaves ("&Play").
    EnableAutomaticAccelerators(*form.PopupMenu1);

    QObject::connect(form.play, &QAction::triggered, &form,
                     Handler([&form] { playClick(*form.play); }));
    QObject::connect(form.next, &QAction::triggered, &form, Handler([] { nextClick(); }));
    QObject::connect(form.Settings1, &QAction::triggered, &form, Handler([] { Settings1Click(); }));
    QObject::connect(form.ber1, &QAction::triggered, &form, Handler([] { ber1Click(); }));
    QObject::connect(form.Beenden1, &QAction::triggered, &form, Handler([] { Beenden1Click(); }));
    form.CoolTrayIcon1->SetPopupMenu(form.PopupMenu1);
    QObject::connect(form.CoolTrayIcon1, &TCoolTrayIcon::Click, &form,
                     Handler([] { CoolTrayIcon1Click(); }));
}

void Settings1Click() {
    // A window already open is only brought to the front: its show handler
    // does not run again.
    if (Form1->isVisible())
        BringWindowForward(*Form1);
    else
        Form1->show();
}

void ber1Click() {
    // As Settings: an open about window, covered or minimised, comes forward.
    if (Form3->isVisible())
        BringWindowForward(*Form3);
    else
        Form3->show();
}

void Beenden1Click() {
    Form2->Quit();
}

void CoolTrayIcon1Click() {
    BringWindowForward(*Form2);
}
