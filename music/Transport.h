#pragma once
// Everything that acts on the playing track: going on at its end by the play
// order, "Next", pause/play and the volume, all through the music's player
// (MusicPlayer.h). GUI thread only; failures of the device ("Kein MCI-Gerät
// geöffnet") are thrown to the handler's caller.

class QAction;
class QString;
class TMediaPlayer;

// The media player's notification: at the end of a track (position = length)
// repeat it or play what the play order says; any other notification (a stop,
// a pause, a replaced track) changes nothing.
void MediaPlayer1Notify();
// "Next": stop, then play what the play order says; also when no track could
// be started before (a full disk, no sound system), so Next recovers. With no
// track started yet, "Nach der Reihe" and "Dauerschleife" begin at track 1.
void nextClick();
// The pause/play item: its label says which of the two it does. The menu has
// put its accelerator into the label by the time it can be chosen ("&Play").
void playClick(QAction& play);
// Volume 0 (silent) … 1000 (full) for the playing track and every later one.
void SetPlayerVolume(TMediaPlayer& player, int value);
// The play order (ModeRandom, ModeInOrder, ModeRepeat) for what follows a track and for "Next".
void SetPlayMode(const QString& mode);
// Tells the listeners what the device does now: playing, paused or stopped.
void ReportPlayState(const TMediaPlayer& player);
