#pragma once

#include "ArtistStyle.h"
#include "SeededRandom.h"

#include <vector>

// One of the style's progressions with a chord or two substituted, sometimes grown to eight
// bars whose second half answers the first.
std::vector<int> ownProgression(const std::vector<std::vector<int>>& choices,
                                const ArtistStyle& style, SeededRandom& random,
                                bool keepFirstChord);
