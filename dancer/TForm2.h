#pragma once
// The dancer window: the program's main window. It carries the media player,
// the dance timer and the tray icon, and its handlers hold start-up and the
// close guard: only the quit command closes it.

#include <QWidget>

class QAction;
class QMenu;
class TCoolTrayIcon;
class TMediaPlayer;

class TForm2 : public QWidget {
    Q_OBJECT
public:
    TForm2();
    ~TForm2() override;

    TMediaPlayer* MediaPlayer1;
    TCoolTrayIcon* CoolTrayIcon1;
    // The tray icon's menu and its five items, made by the tray code.
    QMenu* PopupMenu1 = nullptr;
    QAction* play = nullptr;
    QAction* next = nullptr;
    QAction* Settings1 = nullptr;
    QAction* ber1 = nullptr;
    QAction* Beenden1 = nullptr;

    // The quit command: the one way to close this window and end the program.
    void Quit();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void FormClose();
};
