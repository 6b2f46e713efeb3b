#pragma once

#include "ArtistStyle.h"
#include "Score.h"

#include <cstdint>

// Composes one track in the artist's style: key and tempo, its own form (intro, verses,
// choruses, bridges, breaks, an outro and a final held chord), harmony, grooves, bass line
// and every other part. The form is chosen so the track lasts about targetSeconds.
// Which of its artist's tracks this is: the artist's tempo range is shared out between them.
struct TrackPlace {
    int index = 0;
    int tracksOfArtist = 1;
};

Score arrangeTrack(const ArtistStyle& style, std::uint64_t seed, double targetSeconds,
                   TrackPlace place = {});

// Seconds from the first downbeat to the last bar's end (tails of the final notes excluded).
double scoreSeconds(const Score& score);
