#pragma once

#include "AudioFormat.h"

#include <cstdint>

// The parts of a track as the players left them, before the desk.
struct Stems {
    Samples kick, bass, drums, chords, lead, arp;
    Samples returns; // the room and the echo
};

// What an artist's mix aims at, as shares of the track's power: how much of it lies below
// 150 Hz (what small speakers lose) and in the octave of 1 to 2 kHz (what they carry best),
// and how the desk gets there.
struct MixBalance {
    double lowShare = 0.5;        // power below 150 Hz over the whole
    double presenceDb = -15;      // the 1 - 2 kHz octave over the whole
    double kickShare = 0.4;       // the kick's part of the kick and bass together
    double voiceHighPassHz = 140; // chords, lead, arpeggio and the returns
    double drumHighPassHz = 90;   // every drum but the kick
    double bassHighPassHz = 38;
    double bassGrit = 0.5;     // 0 … 1: harmonics of the bass, for speakers without bass
    double busLowShelfDb = -1; // a gentle low shelf on the whole mix at 90 Hz
    double toneHz = 0;         // where the mix rolls off (0 leaves it open)
    double hiss = 0;           // a tape hiss under everything, before the balance
};

// EQs each part, sets the levels of the low parts and the presence of the tonal parts so
// that the mix meets its balance, and sums them through a gentle bus EQ.
Samples mixStems(Stems stems, const MixBalance& balance, std::uint64_t seed);
