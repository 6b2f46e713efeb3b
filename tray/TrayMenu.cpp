#include "TrayMenu.h"

#include "MusicReports.h"
#include "TApplication.h"
#include "TCoolTrayIcon.h"
#include "TForm2.h"
#include "TMenuAccelerators.h"
#include "Transport.h"
#include "WindowActivation.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace {

struct MenuWindows {
    QPointer<QWidget> settings;
    QPointer<QWidget> about;
};

MenuWindows& menuWindows() {
    static MenuWindows windows;
    return windows;
}

// The pause/play item's label: what the transport's item offers. The menu's accelerator pass
// marks it ("&Play") each time the menu opens.
QString playLabel(PlayItem offer) {
    return offer == PlayItem::OffersPlay ? QStringLiteral("Play") : QStringLiteral("Pause");
}

// A window already open, even covered or minimised, is only brought to the
// front: its show handler does not run again. One opened now is brought to the
// front too: where the menu is the desktop's own (a tray host over D-Bus), the
// window manager would leave a new window behind the one the user last used.
void showOrBringForward(QWidget* window) {
    if (!window)
        return;
    if (!window->isVisible())
        window->show();
    BringWindowForward(*window);
}

} // namespace

void SetUpTrayMenu(TForm2& form) {
    form.PopupMenu1 = new QMenu(&form);
    form.play = form.PopupMenu1->addAction(playLabel(Transport::Instance().Item()));
    form.next = form.PopupMenu1->addAction(QStringLiteral("Next"));
    form.Settings1 = form.PopupMenu1->addAction(QStringLiteral("Settings"));
    form.ber1 = form.PopupMenu1->addAction(QStringLiteral("Über..."));
    form.Beenden1 = form.PopupMenu1->addAction(QStringLiteral("Beenden"));
    EnableAutomaticAccelerators(*form.PopupMenu1);

    Transport& transport = Transport::Instance();
    QAction* play = form.play;
    QObject::connect(
        &MusicReports::Instance(), &MusicReports::PlayItemChanged, play,
        [play](PlayItem offer) { play->setText(playLabel(offer)); }, Qt::DirectConnection);
    QObject::connect(form.play, &QAction::triggered, &form,
                     Handler([&transport] { transport.playClick(); }));
    QObject::connect(form.next, &QAction::triggered, &form,
                     Handler([&transport] { transport.nextClick(); }));
    QObject::connect(form.Settings1, &QAction::triggered, &form, Handler([] { Settings1Click(); }));
    QObject::connect(form.ber1, &QAction::triggered, &form, Handler([] { ber1Click(); }));
    QObject::connect(form.Beenden1, &QAction::triggered, &form, Handler([] { Beenden1Click(); }));
    form.CoolTrayIcon1->SetPopupMenu(form.PopupMenu1);
    QObject::connect(form.CoolTrayIcon1, &TCoolTrayIcon::Click, &form,
                     Handler([] { CoolTrayIcon1Click(); }));

    // The hint names the track that started last.
    TCoolTrayIcon* icon = form.CoolTrayIcon1;
    QObject::connect(
        &MusicReports::Instance(), &MusicReports::TrackStarted, icon,
        [icon](int, const QString& title) {
            try {
                icon->SetHint(title);
            } catch (...) {
                // the hint keeps its text; the track plays all the same
            }
        },
        Qt::DirectConnection);
}

void SetTrayMenuWindows(QWidget& settings, QWidget& about) {
    menuWindows() = {&settings, &about};
}

void Settings1Click() {
    showOrBringForward(menuWindows().settings);
}

void ber1Click() {
    showOrBringForward(menuWindows().about);
}

void Beenden1Click() {
    Form2->Quit();
}

void CoolTrayIcon1Click() {
    BringWindowForward(*Form2);
}
