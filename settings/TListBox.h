#pragma once
// The settings window's track list: a list that reports a double-click
// anywhere in it, and Enter or Return, as one "play the selected title" event.
// The keyboard way is Enter, as in any dialog's list; the list itself does not
// play, its window decides what DblClick means.

#include <QListWidget>

class TListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TListBox(QWidget* parent);

signals:
    void DblClick();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
