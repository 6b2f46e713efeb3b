#pragma once
// The dancer window: the program's main window. It carries the media player,
// the dance timer and the tray icon, and its handlers hold start-up and the
// close guard: only the quit command closes it.
//
// The window has no frame and takes the shape of the figure: pixels of pure
// red, the colour key, are cut out of it with the X Shape extension, so they
// are neither drawn nor hit and the desktop shows through them. Where a
// compositor runs, the red is painted transparent instead and the shape only
// takes the clicks (ColourKeyShape). It is on every workspace. On a Wayland
// compositor with layer shell it is a layer surface (LayerSurface), placed and
// dragged by its margins, painted see-through and hit only on the figure.

#include "FrameDecoder.h"

#include <QWidget>

#include <memory>

class ColourKeyShape;
class LayerSurface;
class QAction;
class QMenu;
class QTimer;
class TCoolTrayIcon;
class TImage;
class TMediaPlayer;
class TWindowDrag;

class TForm2 : public QWidget {
    Q_OBJECT
public:
    TForm2();
    ~TForm2() override;

    TImage* Image1; // the dancing figure
    TImage* Image2; // the exit button, hidden at start
    TMediaPlayer* MediaPlayer1;
    QTimer* Timer1; // the dance timer: its interval is the dance speed
    TCoolTrayIcon* CoolTrayIcon1;
    // The tray icon's menu and its five items, made by the tray code (SetUpTrayMenu).
    QMenu* PopupMenu1 = nullptr;
    QAction* play = nullptr;
    QAction* next = nullptr;
    QAction* Settings1 = nullptr;
    QAction* ber1 = nullptr;
    QAction* Beenden1 = nullptr;

    // The quit command: the one way to close this window and end the program.
    void Quit();

    // One step of the dance: the next frame of the loop 1 … 45.
    void Timer1Timer();
    // A drag with the left button alone moves the window.
    void Image1MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos);
    void Image2Click();

    void SetExitButtonVisible(bool visible);
    // Switches stay-on-top on the window as it is: it keeps its place and id.
    void SetStayOnTop(bool on);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ShowFrame(int number);
    // Shapes the window to the frame shown, plus the exit button if asked.
    // `repainted`: the part of the window painted right after.
    void UpdateShape(bool withExitButton, const QRect& repainted = QRect());
    void CentreOnPrimaryScreen();

    ColourKeyShape* shape_; // the colour key's shape, for the desktop the window is on
    FrameDecoder frameDecoder_;
    QRegion frameShapeNow_;   // the shape of the frame shown, in the window's coordinates
    QRegion exitButtonShape_; // in the window's coordinates
    QByteArray frameCopy_;    // the frame shown, unpacked
    TWindowDrag* drag_;
    std::unique_ptr<LayerSurface> layer_; // on Wayland with layer shell only
    bool shownBefore_ = false;

    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void FormClose();
};

// The dancer window, from its creation to the end of the program.
inline TForm2* Form2 = nullptr;
// The number of the dance frame shown last (1 … 45).
inline int FrameIndex = 1;
// Only the quit command lets the dancer window close.
inline bool AllowClose = false;
