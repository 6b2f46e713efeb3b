#pragma once
// The media player the music plays through. The music owns no player: whoever
// makes one (the dancer window, its MediaPlayer1) hands it over before the first
// track, and PlayTrack and the transport use it from then on. GUI thread only.

class TMediaPlayer;

// From now on the music plays through `player`. A player that is deleted is
// forgotten; until another is handed over, playing fails.
void UseMusicPlayer(TMediaPlayer& player);
// The player handed over last; throws if there is none (any more).
TMediaPlayer& MusicPlayer();
