#pragma once

#include "Harmony.h"
#include "Score.h"
#include "SeededRandom.h"

#include <vector>

// A one-bar melodic cell: the unit that returns, answered and varied, through a track.
// contour counts melody-scale steps from the bar's anchor (the chord's root).
struct MotifNote {
    int step = 0;
    int contour = 0;
};
using Motif = std::vector<MotifNote>;

Motif composeMotif(SeededRandom& random, double density, double syncopation);

// The same cell with one or two notes bent by a step, a note dropped or a passing note
// added: recognisable, but not a copy.
Motif varyMotif(const Motif& motif, SeededRandom& random);

// The same rhythm, its contour moved: a question's answer.
Motif answerMotif(const Motif& motif, int shift);

// Where and how a bar of melody is played.
struct MelodyBar {
    int firstStep = 0;
    int tonic = 60;
    const Scale* scale = nullptr;
    std::vector<int> chordClasses;
    int lowest = 60, highest = 84;
    double velocity = 0.9;
    double legato = 0.9;
};

// Plays motif over one bar. Notes on the strong beats, and long notes, are drawn to the
// nearest chord tone so the melody sits on the harmony.
void playMotif(const Motif& motif, const MelodyBar& bar, std::vector<ScoreNote>& lead);

// A closing bar: the first half of the motif, then a long chord tone from beat 3.
// onRoot lands on the chord's root (the end of a section) instead of the nearest tone.
void playCadence(const Motif& motif, const MelodyBar& bar, bool onRoot,
                 std::vector<ScoreNote>& lead);
