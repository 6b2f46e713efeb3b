#pragma once
// PlayTrack: the one routine that starts music. The request is a mode code
// (which track comes next) or a track's resource name ("Top7"). It replaces
// whatever plays by that track, copied out of the program into the temporary
// track file, and announces it in the settings list and the tray hint.
// Failures to find the track, to write the file or to open it are thrown; the
// old track has been stopped by then. GUI thread only.

#include <QString>
#include <random>

void PlayTrack(QString request);

// The random generator behind ModeRandom; seeded once at start-up.
std::mt19937& TrackRandom();
void SeedTrackRandom(unsigned seed);
