#pragma once
// The transport: everything that acts on what plays, and the one place that holds it. The tray
// menu, the settings window and the desktop's media controls call it; they show what it reports
// (MusicReports) and write no widget of another window.
//
// It holds the play order (PlayMode), the volume in force, what the device does and which of
// the two the pause/play item offers: Pause at start, Play after a pause through it, Pause
// after a play through it, and changed by nothing else (a track started by "Next" or by the
// end of another leaves it as it was). Its commands go through the music's player
// (MusicPlayer.h). GUI thread only; failures of the device ("Kein MCI-Gerät geöffnet") and of
// PlayTrack are thrown to the caller, after the reports of what changed before the failure.

#include "MusicReports.h"

#include <QObject>
#include <QString>

class Transport : public QObject {
    Q_OBJECT
public:
    static Transport& Instance();

    // --- what holds now ---------------------------------------------------------------------
    // The device's state: Stopped when no track is open or it stands at its end.
    PlayState State() const;
    PlayItem Item() const { return item_; }
    // 0 (silent) … 1000 (full).
    int Volume() const;
    // ModeRandom, ModeInOrder or ModeRepeat.
    QString Order() const;
    // The track started last (1 … 39), 0 before the first.
    int Track() const;
    // Of the open track, in milliseconds; 0 with none open.
    qint64 PositionMs() const;
    qint64 LengthMs() const;

    // --- the handlers of the written transport -------------------------------------------------
    // The media player's notification: at the end of a track (position = length) repeat it or
    // play what the play order says; any other notification (a stop, a pause, a replaced
    // track, one of a device that is gone) changes nothing.
    void MediaPlayer1Notify();
    // "Next": stop, then play what the play order says; also when no track could be started
    // before (a full disk, no sound system), so Next recovers. With no track started yet,
    // "Nach der Reihe" and "Dauerschleife" begin at track 1.
    void nextClick();
    // The pause/play item, decided on what it offers as the menu shows it: Play plays and then
    // offers Pause; Pause pauses and then offers Play, also on a device that neither plays nor
    // is paused. The item changes before the device is asked, so a failure leaves it changed.
    void playClick();

    // --- commands decided on what the device does ---------------------------------------------
    // Pauses what plays, as the item's Pause would; otherwise nothing.
    void Pause();
    // Resumes what is paused, as the item's Play would; otherwise nothing.
    void Play();
    // Pauses what plays, else resumes what is paused.
    void Toggle();
    // `times` Nexts at once, as many "Next" one after the other would end: in the orders that
    // follow the catalogue that many titles on, in "Zufällig" one drawn track. Only the last
    // track is opened.
    void Next(int times);

    // --- settings -------------------------------------------------------------------------------
    // Volume 0 (silent) … 1000 (full) for the playing track and every later one.
    void SetPlayerVolume(int value);
    // The play order for what follows a track and for "Next"; the playing track plays on.
    void SetPlayMode(const QString& mode);
    // Track n (1 … 39) from its beginning, the one playing too. It counts as the track started
    // last even when it fails to start, so "Nach der Reihe" goes on after it.
    void PlayTrackNumber(int track);

private:
    Transport() = default;
    // The item now offers `offer`; its view follows.
    void offer(PlayItem offer);
    void reportPlayState();

    PlayItem item_ = PlayItem::OffersPause;
};
