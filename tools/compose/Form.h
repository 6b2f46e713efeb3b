#pragma once

#include "ArtistStyle.h"
#include "SeededRandom.h"

#include <vector>

// The sections a track is made of, in order.
enum class SectionKind { intro, verse, chorus, bridge, breakdown, outro, ending };

struct Section {
    SectionKind kind;
    int bars;
};

// Draws 48 forms for the track from its style (two to four verse-chorus blocks with breaks
// and bridges between them, every kind of section with its own length) and keeps the one
// that comes nearest targetSeconds at this tempo. Throws std::runtime_error if none is of
// a track's length.
std::vector<Section> planForm(const ArtistStyle& style, SeededRandom& random, double tempo,
                              double targetSeconds);
