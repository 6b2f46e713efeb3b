#include "Transport.h"

#include "Catalogue.h"
#include "MusicReports.h"
#include "PlayTrack.h"
#include "SharedState.h"
#include "TForm2.h"
#include "TMediaPlayer.h"

#include <QAction>

void MediaPlayer1Notify() {
    TMediaPlayer& player = *Form2->MediaPlayer1;
    // A late notification of a device that is gone (the track after it failed
    // to start) is no end of a track, and no reason for an error box.
    if (player.DeviceID() == 0)
        return;
    if (player.Position() != player.Length())
        return;
    if (PlayMode == ModeRepeat) {
        player.Play(); // auto-rewind starts it again from the beginning
        emit MusicReports::Instance().TrackStarted(CurrentTrack,
                                                   Catalogue::Titles().value(CurrentTrack - 1));
        return;
    }
    player.Stop();
    PlayTrack(PlayMode);
}

void nextClick() {
    // After a track that failed to start nothing is open; Next still goes on to
    // the next track, which is what the person choosing it wants.
    if (Form2->MediaPlayer1->DeviceID() != 0)
        Form2->MediaPlayer1->Stop();
    PlayTrack(PlayMode);
}

void playClick(QAction& play) {
    if (play.text() == QStringLiteral("&Play")) {
        play.setText(QStringLiteral("Pause"));
        Form2->MediaPlayer1->Play();
        ReportPlayState(*Form2->MediaPlayer1);
    } else {
        play.setText(QStringLiteral("Play"));
        Form2->MediaPlayer1->Pause();
        ReportPlayState(*Form2->MediaPlayer1);
    }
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
