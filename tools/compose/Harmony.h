#pragma once

#include <vector>

// Scales are semitone offsets from the tonic within one octave; degrees count scale steps
// from the tonic and may run past either end (degree 7 of a seven-note scale is the octave).
using Scale = std::vector<int>;

enum class ChordKind { triad, seventh, dominantSeventh, power };

// Semitones above the tonic of scale degree `degree`, any octave.
int degreeOffset(const Scale& scale, int degree);

// Pitch classes (0 … 11 above the tonic) of the chord built on `degree`: stacked scale
// thirds, or for dominantSeventh a major triad with minor seventh on that degree's root
// (what a blues needs on I, IV and V whatever the scale says).
std::vector<int> chordPitchClasses(const Scale& scale, int degree, ChordKind kind);

// The chord's tones placed in one octave from `lowest` upwards, sorted. Keeping every
// chord in the same octave window makes consecutive chords share their common tones.
std::vector<int> voiceChord(const std::vector<int>& pitchClasses, int tonic, int lowest);

// The pitch nearest to `pitch` whose class (relative to tonic) is one of `classes`.
int nearestPitchOfClasses(int pitch, int tonic, const std::vector<int>& classes);
