#include "TListBox.h"

#include <QKeyEvent>

TListBox::TListBox(QWidget* parent) : QListWidget(parent) {}

void TListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    // The list first selects what lies under the pointer, as a single click does.
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit DblClick();
}

void TListBox::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !(event->modifiers() & ~Qt::KeypadModifier)) {
        event->accept();
        emit DblClick();
        return;
    }
    QListWidget::keyPressEvent(event);
}
