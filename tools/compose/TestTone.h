#pragma once

#include "AudioFormat.h"

// The test catalogue: track n is a steady sine at 220 · 2^((n − 1) / 12) Hz, 1.2 s long, so
// end-to-end tests reach the end of a track in seconds and tell from the recorded sound which
// track is playing.
inline constexpr double testToneSeconds = 1.2;
inline constexpr double testToneFadeSeconds = 0.010;
inline constexpr double testTonePeakDbfs = -12.0;

double testToneFrequency(int trackNumber);

// Raised-cosine fades in and out keep the edges free of clicks (and of splatter that could
// be mistaken for a neighbouring tone).
Samples renderTestTone(int trackNumber);
