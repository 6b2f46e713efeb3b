#pragma once
// Moving a borderless window with the mouse, as if its caption were dragged.
//
// Contract:
// - Start(window, pressed, pointer) is called while the left button is held on
//   the window, with the places on the screen where it was pressed and where
//   the pointer is now. The spot pressed stays under the pointer: the window
//   manager is asked for its own move loop (X11, _NET_WM_MOVERESIZE); where
//   there is none, and under sway (whose move loop would lag a step), the
//   window follows the pointer itself until the button is released, on sway
//   moved by sway commands (SwayCommand.h).
// GUI thread only.

#include <QObject>
#include <QPoint>
#include <QPointer>

class QWidget;

class TWindowDrag : public QObject {
    Q_OBJECT
public:
    explicit TWindowDrag(QObject* parent = nullptr) : QObject(parent) {}

    void Start(QWidget* window, QPoint pressed, QPoint pointer);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stop();

    QPointer<QWidget> window_;
    QPoint grabOffset_; // the pointer's place relative to the window's top left
    QPoint startPos_;   // where the window was at the press
    QPoint pressedInWindow_;
};
