#include "Transport.h"

#include "Catalogue.h"
#include "MusicPlayer.h"
#include "MusicState.h"
#include "PlayTrack.h"
#include "TMediaPlayer.h"

#include <algorithm>

Transport& Transport::Instance() {
    static Transport transport;
    return transport;
}

PlayState Transport::State() const {
    switch (MusicPlayer().Mode()) {
    case TMPModes::mpPlaying:
        return PlayState::Playing;
    case TMPModes::mpPaused:
        return PlayState::Paused;
    default:
        return PlayState::Stopped;
    }
}

int Transport::Volume() const {
    return MusicPlayer().Volume();
}

QString Transport::Order() const {
    return PlayMode;
}

int Transport::Track() const {
    return CurrentTrack;
}

qint64 Transport::PositionMs() const {
    return MusicPlayer().Position();
}

qint64 Transport::LengthMs() const {
    const TMediaPlayer& player = MusicPlayer();
    return player.DeviceID() == 0 ? 0 : player.Length();
}

void Transport::MediaPlayer1Notify() {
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

void Transport::nextClick() {
    Next(1);
}

void Transport::Next(int times) {
    TMediaPlayer& player = MusicPlayer();
    // After a track that failed to start nothing is open; Next still goes on to
    // the next track, which is what the person choosing it wants.
    if (player.DeviceID() != 0)
        player.Stop();
    const bool followsCatalogue = PlayMode == ModeInOrder || PlayMode == ModeRepeat;
    if (!followsCatalogue) {
        PlayTrack(PlayMode);
        return;
    }
    // With no track started yet there is no "next" in catalogue order: both
    // orders that follow the catalogue begin at its first track.
    const bool nothingPlayedYet = CurrentTrack < 1 || CurrentTrack > Catalogue::TrackCount;
    const int first = nothingPlayedYet ? 1 : CurrentTrack % Catalogue::TrackCount + 1;
    const int track = (first - 1 + std::max(times, 1) - 1) % Catalogue::TrackCount + 1;
    PlayTrack(Catalogue::ResourceName(track));
}

void Transport::playClick() {
    TMediaPlayer& player = MusicPlayer();
    if (item_ == PlayItem::OffersPlay) {
        offer(PlayItem::OffersPause);
        player.Play();
    } else {
        offer(PlayItem::OffersPlay);
        player.Pause();
    }
    reportPlayState();
}

void Transport::Pause() {
    if (State() != PlayState::Playing)
        return;
    item_ = PlayItem::OffersPause;
    playClick();
}

void Transport::Play() {
    if (State() != PlayState::Paused)
        return;
    item_ = PlayItem::OffersPlay;
    playClick();
}

void Transport::Toggle() {
    if (State() == PlayState::Playing)
        Pause();
    else
        Play();
}

void Transport::SetPlayerVolume(int value) {
    TMediaPlayer& player = MusicPlayer();
    player.SetVolume(value);
    emit MusicReports::Instance().VolumeChanged(player.Volume());
}

void Transport::SetPlayMode(const QString& mode) {
    PlayMode = mode;
    emit MusicReports::Instance().PlayModeChanged(mode);
}

void Transport::PlayTrackNumber(int track) {
    CurrentTrack = track;
    PlayTrack(Catalogue::ResourceName(track));
}

void Transport::offer(PlayItem offer) {
    item_ = offer;
    emit MusicReports::Instance().PlayItemChanged(offer);
}

void Transport::reportPlayState() {
    emit MusicReports::Instance().PlayStateChanged(State());
}
