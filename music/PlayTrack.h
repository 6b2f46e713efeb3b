#pragma once
// PlayTrack: the one routine that starts music. The request is a mode code
// (which track comes next) or a track's resource name ("Top7"). It replaces
// whatever plays by that track, copied out of the program into the temporary
// track file, plays it through the music's player (MusicPlayer.h) and reports
// it through MusicReports: the settings list and the tray hint follow before
// PlayTrack returns.
// Failures to find the track, to write the file or to open it are thrown; the
// old track has been stopped by then. GUI thread only.

#include <QString>

void PlayTrack(QString request);

// Seeds the random generator behind ModeRandom; once at start-up.
void SeedTrackRandom(unsigned seed);
