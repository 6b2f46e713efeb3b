#pragma once

#include "Drums.h"
#include "Harmony.h"
#include "Instrument.h"
#include "Mastering.h"
#include "Mixing.h"

#include <string>
#include <vector>

// Patterns are written one character per sixteenth note, 16 to a bar (a 32-character pattern
// spans two bars and alternates). '.' is a rest and '-' holds the note before it.
//   drums:  'X' accent, 'x' normal, 'o' ghost
//   bass:   'R' root, '5' fifth, '3' third, 'O' root an octave up, 'W' walking line
//           (root, third, fifth, then a half step into the next bar's root)
//   chords: 'C' the whole chord, 'c' the chord played softly, 'A' the next tone upwards
struct DrumLine {
    Drum drum;
    std::string steps;
};
using Groove = std::vector<DrumLine>;

// Everything that makes one artist sound like itself. Each track of the artist draws its
// key, tempo, progressions and melodies from this within its own seed.
struct ArtistStyle {
    double tempoLow = 100, tempoHigh = 110;
    // How far off-beats are pushed late: 0 straight, 1 full triplet feel.
    double swing = 0;
    bool swingEighths = false; // swing the eighth notes (a shuffle) rather than sixteenths

    int tonicLow = 40, tonicHigh = 47; // bass-register tonic, as a MIDI pitch
    Scale harmonyScale;
    Scale melodyScale;
    ChordKind chordKind = ChordKind::triad;
    int chordLowest = 55; // bottom of the chord register

    int introBars = 4;
    int sectionBars = 8;
    int breakBars = 4;
    // One scale degree a bar; a section cycles its progression.
    std::vector<std::vector<int>> verseProgressions;
    std::vector<std::vector<int>> chorusProgressions;
    std::vector<std::vector<int>> bridgeProgressions;

    std::string verseBass, chorusBass;
    std::string verseChords, chorusChords, breakChords;
    std::string arpeggio;
    Groove verseDrums, chorusDrums, breakDrums, fillDrums;

    Instrument bass, chords, lead, arp;
    DrumKit kit;

    int leadLowest = 62, leadHighest = 84;
    double leadDensity = 0.6;     // chance of a note on each eighth of a motif
    double leadSyncopation = 0.2; // chance that a note is pushed a sixteenth early
    double leadLegato = 0.9;      // fraction of the time to the next note that a note sounds
    // How much further than the usual the drummer moves the groove in a section's later
    // passes, with a new figure on the hats (0: only the usual small changes).
    double laterGrooveChange = 0;

    double reverbSend = 0.2;
    double echoSend = 0.1;
    double echoBeats = 0.75;

    // The artist's production: where the mix and the drums roll off (0 leaves them open),
    // a tape hiss under everything (its level before mastering), and how deep the kick
    // pumps the chords, arpeggio and bass down (0 … 1).
    double mixToneHz = 0;
    double drumToneHz = 0;
    double hiss = 0;
    double pumpDepth = 0;
    // How far the loudest hits stay above the rest when the master brings its peaks down:
    // a beat keeps its accents; 0 presses every peak under one soft knee, as tape does.
    double accentMarginDb = defaultAccentMarginDb;
    MixBalance balance; // what the desk aims at (its tone and hiss are the two above)
};

// The ten artists, in catalogue order.
const ArtistStyle& artistStyle(int artistIndex);
