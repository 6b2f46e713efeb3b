#pragma once

#include "AudioFormat.h"
#include "Mp3Encoder.h"
#include "Score.h"

#include <cstdint>

// The catalogue's tracks, each composed from its own fixed seed in its artist's style.

// Track 19 is the one VBR stream without a header frame, in both catalogues, so the
// player's length scan is exercised by every test run.
StreamForm streamFormOf(int trackNumber);

Score composeTrackScore(int trackNumber);

// How far the track's loudest hits stay above the rest in mastering (its artist's habit).
double accentMarginOf(int trackNumber);

// The unmastered mix of the track, cut at maxSeconds if it is longer.
Samples renderTrackMix(int trackNumber, double maxSeconds = 1e9);
