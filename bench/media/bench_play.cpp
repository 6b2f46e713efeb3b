// Plays one MP3 file through the program's media device for a given time, with
// no window work, over and over, so its CPU can be compared with another
// player's.
//   bench_play FILE SECONDS

#include "TMediaPlayer.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_play FILE SECONDS\n");
        return 2;
    }
    TMediaPlayer player;
    player.FileName = QString::fromLocal8Bit(argv[1]);
    try {
        player.Open();
        player.Play();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_play: %s\n", e.what());
        return 1;
    }
    // Play the track over and over, as a player looping one track does.
    QObject::connect(&player, &TMediaPlayer::Notify, [&player](TMPNotifyValues result) {
        if (result == TMPNotifyValues::nvSuccessful)
            player.Play();
    });
    QTimer::singleShot(int(std::atof(argv[2]) * 1000), &app, &QCoreApplication::quit);
    return app.exec();
}
