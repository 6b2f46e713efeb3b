#pragma once

#include "ArtistStyle.h"
#include "AudioFormat.h"
#include "Score.h"

#include <cstdint>

// Plays a score on the artist's instruments and kit: every part into its own bus, a room
// and an echo on sends, the whole mix free of DC. Unnormalised. At most maxSeconds long.
Samples renderScore(const Score& score, const ArtistStyle& style, std::uint64_t seed,
                    double maxSeconds = 1e9);
