#pragma once

#include "ArtistStyle.h"
#include "Score.h"

#include <cstdint>

// Composes one track in the artist's style: key and tempo, the form (intro, verses,
// choruses, a bridge, a break, an outro and a final held chord), the harmony, and every
// part. The form is chosen so the track lasts about targetSeconds.
Score arrangeTrack(const ArtistStyle& style, std::uint64_t seed, double targetSeconds);

// Seconds from the first downbeat to the last bar's end (tails of the final notes excluded).
double scoreSeconds(const Score& score);
