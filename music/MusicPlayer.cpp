/*
 * Keeps one QPointer to the player handed over last; it turns null when that player is deleted, so
 * MusicPlayer() throws instead of returning a dangling reference.
 */
#include "MusicPlayer.h"

#include "TMediaPlayer.h"

#include <QPointer>
#include <stdexcept>

namespace {
QPointer<TMediaPlayer>& handedOver() {
    static QPointer<TMediaPlayer> player;
    return player;
}
} // namespace

void UseMusicPlayer(TMediaPlayer& player) {
    handedOver() = &player;
}

TMediaPlayer& MusicPlayer() {
    TMediaPlayer* player = handedOver();
    if (!player)
        throw std::logic_error("Kein Medienspieler für die Musik");
    return *player;
}
