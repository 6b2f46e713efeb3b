#pragma once

#include "Drums.h"
#include "Instrument.h"

#include <vector>

// A composed track before it is played: positions in sixteenth notes from the start.
struct ScoreNote {
    double step = 0;
    double lengthSteps = 1;
    double pitch = 60;
    double velocity = 1;
};

struct ScoreHit {
    double step = 0;
    Drum drum = Drum::kick;
    double velocity = 1;
    double tune = 1; // pitch of a tom relative to the kit's tuning
};

struct Score {
    double tempo = 120;
    double swing = 0;
    bool swingEighths = false;
    int bars = 0;
    DrumKit kit;          // the artist's kit as this track tunes it
    Instrument bassSound; // the artist's bass as this track sets it up
    std::vector<ScoreNote> bass, chords, lead, arp;
    std::vector<ScoreHit> drums;
};
