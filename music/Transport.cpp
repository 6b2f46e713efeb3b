#include "Transport.h"

#include "Catalogue.h"
#include "MusicPlayer.h"
#include "MusicReports.h"
#include "MusicState.h"
#include "PlayTrack.h"
#include "TMediaPlayer.h"

#include <QAction>

void MediaPlayer1Notify() {
    TMediaPlayer& player = MusicPlayer();
    // A late notification of a device that is gone (the track after it failed
    // to start) is no end of a track, and no reason for an error box.
    if (player.DeviceID() == 0)
        return;
    if (player.Position() != player.Length())
        return;
    if (PlayMode == ModeRepeat) {
        player.Play(); // auto-rewind starts it again from the beginning
        emit MusicReports::Instance().TrackRepeated(CurrentTrack);
        return;
    }
    player.Stop();
    PlayTrack(PlayMode);
}

void nextClick() {
    TMediaPlayer& player = MusicPlayer();
    // After a track that failed to start nothing is open; Next still goes on to
    // the next track, which is what the person choosing it wants.
    if (player.DeviceID() != 0)
        player.Stop();
    // With no track started yet there is no "next" in catalogue order: both
    // orders that follow the catalogue begin at its first track.
    const bool followsCatalogue = PlayMode == ModeInOrder || PlayMode == ModeRepeat;
    const bool nothingPlayedYet = CurrentTrack < 1 || CurrentTrack > Catalogue::TrackCount;
    PlayTrack(followsCatalogue && nothingPlayedYet ? Catalogue::ResourceName(1) : PlayMode);
}

void playClick(QAction& play) {
    TMediaPlayer& player = MusicPlayer();
    if (play.text() == QStringLiteral("&Play")) {
        play.setText(QStringLiteral("Pause"));
        player.Play();
    } else {
        play.setText(QStringLiteral("Play"));
        player.Pause();
    }
    ReportPlayState(player);
}

void ReportPlayState(const TMediaPlayer& player) {
    const TMPModes mode = player.Mode();
    const PlayState state = mode == TMPModes::mpPlaying  ? PlayState::Playing
                            : mode == TMPModes::mpPaused ? PlayState::Paused
                                                         : PlayState::Stopped;
    emit MusicReports::Instance().PlayStateChanged(state);
}

void SetPlayerVolume(TMediaPlayer& player, int value) {
    player.SetVolume(value);
    emit MusicReports::Instance().VolumeChanged(player.Volume());
}

void SetPlayMode(const QString& mode) {
    PlayMode = mode;
    emit MusicReports::Instance().PlayModeChanged(mode);
}
