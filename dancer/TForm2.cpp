#include "TForm2.h"

#include "PlayTrack.h"
#include "SharedState.h"
#include "TApplication.h"
#include "TCoolTrayIcon.h"
#include "TMediaPlayer.h"
#include "TempTrackFile.h"
#include "Transport.h"
#include "TrayMenu.h"
#include "uSettings.h"

#include <QCloseEvent>
#include <QIcon>

#include <chrono>

TForm2::TForm2() {
    // Set first, as its creation handler already plays through this reference.
    Form2 = this;
    setWindowTitle(TApplication::Title());
    resize(249, 225);

    MediaPlayer1 = new TMediaPlayer(this);
    connect(MediaPlayer1, &TMediaPlayer::Notify, this, Handler([](TMPNotifyValues) { MediaPlayer1Notify(); }));

    CoolTrayIcon1 = new TCoolTrayIcon(QIcon(QStringLiteral(":/assets/pellamor-256.png")), this);
    CoolTrayIcon1->SetHint(QStringLiteral("hello"));
    SetUpTrayMenu(*this);
    CoolTrayIcon1->Show();

    TApplication::Guarded([this] { FormCreate(); });
}

TForm2::~TForm2() = default;

void TForm2::FormCreate() {
    SeedTrackRandom(unsigned(std::chrono::system_clock::now().time_since_epoch().count()));
    PlayTrack(ModeRandom);
}

void TForm2::FormShow() {
    try {
        CoolTrayIcon1->SetHint(Form1->TrackTitle(CurrentTrack));
    } catch (...) {
        // no track has started yet: the hint keeps its text
    }
}

bool TForm2::FormCloseQuery() { return AllowClose; }

void TForm2::FormClose() {
    // The device may still hold the file; on Linux the name goes all the same.
    TempTrackFile::DeleteAll();
    QCoreApplication::quit();
}

void TForm2::Quit() {
    AllowClose = true;
    close();
}

void TForm2::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    FormClose();
}

void TForm2::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}
