#pragma once
// What the media engine's tests share: the committed test tracks, a track's samples decoded
// directly, and the notifications a player sent, in order.

#include "Mp3Decoder.h"
#include "TMediaPlayer.h"

#include <QList>
#include <QSignalSpy>
#include <QString>

#include <cstdint>
#include <vector>

Q_DECLARE_METATYPE(TMPNotifyValues)

inline QString trackPath(int number) {
    return QString::fromLocal8Bit(qgetenv("PELLAMOR_SOURCE_DIR")) +
           QStringLiteral("/assets/test-tracks/Top%1.mp3").arg(number);
}

// Every sample of the file at `path`, as the decoder gives them.
inline std::vector<int16_t> decoded(const QString& path) {
    Mp3Decoder decoder(path);
    std::vector<int16_t> all;
    std::vector<int16_t> chunk(4096);
    while (const int count = decoder.read(chunk.data(), int(chunk.size()))) {
        all.insert(all.end(), chunk.begin(), chunk.begin() + count);
    }
    return all;
}

inline QList<TMPNotifyValues> outcomesOf(const QSignalSpy& spy) {
    QList<TMPNotifyValues> outcomes;
    for (const QList<QVariant>& call : spy) {
        outcomes.append(call.at(0).value<TMPNotifyValues>());
    }
    return outcomes;
}
