#pragma once

#include <string>
#include <vector>

// Who made which track. The catalogue runs artist by artist in alphabetical order, and the
// track numbers follow that order, so the settings list reads as a sorted discography.
inline constexpr int trackCount = 39;

struct ArtistListing {
    std::string name;
    std::vector<std::string> titles;
};

const std::vector<ArtistListing>& catalogueArtists();

// 0-based index into catalogueArtists() of the artist of track 1 … 39.
int artistIndexOfTrack(int trackNumber);

// Which of its artist's tracks this one is, counted from 0.
int indexWithinArtist(int trackNumber);

// "Artist - Title" of track 1 … 39.
std::string trackTitle(int trackNumber);

// The contents of assets/titles.txt (39 lines) and assets/credits.txt (10 lines).
std::string titlesText();
std::string creditsText();
