#include "TMenuAccelerators.h"

#include <QAction>
#include <QMenu>

namespace {

// The accelerator key a character stands for, or a null QChar if it cannot be one.
QChar acceleratorKey(QChar c) {
    const QChar upper = c.toUpper();
    const bool digit = upper >= QLatin1Char('0') && upper <= QLatin1Char('9');
    const bool letter = upper >= QLatin1Char('A') && upper <= QLatin1Char('Z');
    return digit || letter ? upper : QChar();
}

// The index of the character after the label's single "&", or -1.
qsizetype markedIndex(const QString& label) {
    for (qsizetype i = 0; i + 1 < label.size(); ++i) {
        if (label[i] != QLatin1Char('&'))
            continue;
        if (label[i + 1] != QLatin1Char('&'))
            return i + 1;
        ++i; // "&&" is a literal ampersand
    }
    return -1;
}

// The index of the first character that can take a free accelerator, or -1.
qsizetype firstFreeIndex(const QString& label, const QString& taken) {
    for (qsizetype i = 0; i < label.size(); ++i) {
        if (label[i] == QLatin1Char('&')) {
            ++i; // skip the literal ampersand's second half
            continue;
        }
        const QChar key = acceleratorKey(label[i]);
        if (!key.isNull() && !taken.contains(key))
            return i;
    }
    return -1;
}

} // namespace

QList<QString> InsertMenuAccelerators(const QList<QString>& labels) {
    QList<QString> result = labels;
    QString taken;
    QList<bool> keeps(labels.size(), false);

    for (qsizetype n = 0; n < result.size(); ++n) {
        QString& label = result[n];
        const qsizetype marked = markedIndex(label);
        if (marked < 0)
            continue;
        const QChar key = acceleratorKey(label[marked]);
        if (!key.isNull() && !taken.contains(key)) {
            taken += key;
            keeps[n] = true;
        } else {
            label.remove(marked - 1, 1);
        }
    }

    for (qsizetype n = 0; n < result.size(); ++n) {
        if (keeps[n])
            continue;
        QString& label = result[n];
        const qsizetype free = firstFreeIndex(label, taken);
        if (free < 0)
            continue;
        taken += acceleratorKey(label[free]);
        label.insert(free, QLatin1Char('&'));
    }
    return result;
}

void InsertMenuAccelerators(QMenu& menu) {
    QList<QAction*> items;
    QList<QString> labels;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator())
            continue;
        items << action;
        labels << action->text();
    }
    const QList<QString> marked = InsertMenuAccelerators(labels);
    for (qsizetype n = 0; n < items.size(); ++n)
        if (items[n]->text() != marked[n]) // an unchanged label sends no change to a D-Bus menu
            items[n]->setText(marked[n]);
}

void EnableAutomaticAccelerators(QMenu& menu) {
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [&menu] { InsertMenuAccelerators(menu); });
}
