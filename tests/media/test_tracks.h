#pragma once
// What the media engine's tests share: the committed test tracks and the notifications a player
// sent, in order.

#include "TMediaPlayer.h"

#include <QList>
#include <QSignalSpy>
#include <QString>

Q_DECLARE_METATYPE(TMPNotifyValues)

inline QString trackPath(int number) {
    return QString::fromLocal8Bit(qgetenv("PELLAMOR_SOURCE_DIR")) +
           QStringLiteral("/assets/test-tracks/Top%1.mp3").arg(number);
}

inline QList<TMPNotifyValues> outcomesOf(const QSignalSpy& spy) {
    QList<TMPNotifyValues> outcomes;
    for (const QList<QVariant>& call : spy) {
        outcomes.append(call.at(0).value<TMPNotifyValues>());
    }
    return outcomes;
}
