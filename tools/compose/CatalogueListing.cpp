/*
 * Keeps the discography in one table and derives track positions, titles and both text listings
 * from it. A track number is a position counted through the titles in table order, so placeOf
 * walks the table and the per-track lookups build on it. Inserting or moving a title therefore
 * renumbers the tracks after it.
 */
#include "CatalogueListing.h"

#include <stdexcept>

const std::vector<ArtistListing>& catalogueArtists() {
    // Built on the first call and kept until the program ends, so references into it stay valid
    // between calls.
    static const std::vector<ArtistListing> artists = {
        {"Ambergast", {"Slow Honey", "Kitchen Radio", "Rainy Tram", "Amber Steps", "Late Lamp"}},
        {"Brisenwerk", {"Harbour Wind", "Signal Flags", "Salt Engine"}},
        {"Cobaltgarten", {"Blue Hour Drive", "Neon Fern", "Glass Ivy", "Cobalt Bloom"}},
        {"Drei Laternen", {"Market Morning", "Three Lanterns", "Bridge Dance", "Hay Cart"}},
        {"Glimmerfahrt",
         {"Tunnel Sparks", "Night Courier", "Mirror Ride", "Static Moth", "Ferrous"}},
        {"Kesselhaus Kollektiv", {"Pressure Valve", "Brass Pipes", "Steam Shuffle"}},
        {"Luftmoos", {"Cloud Moss", "Slow Balloon", "Feather Atlas", "Lantern Sky"}},
        {"Nachtfalter Neun", {"Moth Nine", "Chrome Avenue", "Velvet Arcade", "Laser Dusk"}},
        {"Pinselohr", {"Lynx Blues", "Paintbrush Shuffle", "Crooked Porch"}},
        {"Quarzkiesel", {"Pebble Jump", "Pixel Creek", "Crystal Dash", "Bonus Meadow"}},
    };
    return artists;
}

namespace {

struct TrackPlace {
    int artist;
    int within;
};

TrackPlace placeOf(int trackNumber) {
    if (trackNumber < 1 || trackNumber > trackCount)
        throw std::out_of_range("no track number " + std::to_string(trackNumber));
    // Number of the current artist's first track. Track 7 lies past Ambergast's 1 to 5, so this
    // becomes 6 and the result is artist 1, within 1: Signal Flags.
    int first = 1;
    const auto& artists = catalogueArtists();
    for (int artist = 0; artist < int(artists.size()); ++artist) {
        const int count = int(artists[artist].titles.size());
        if (trackNumber < first + count)
            return {artist, trackNumber - first};
        first += count;
    }
    // Reached only when the titles add up to fewer than trackCount.
    throw std::logic_error("the listing holds fewer tracks than the catalogue");
}

} // namespace

int artistIndexOfTrack(int trackNumber) {
    return placeOf(trackNumber).artist;
}

int indexWithinArtist(int trackNumber) {
    return placeOf(trackNumber).within;
}

std::string trackTitle(int trackNumber) {
    const TrackPlace place = placeOf(trackNumber);
    const ArtistListing& artist = catalogueArtists()[place.artist];
    return artist.name + " - " + artist.titles[place.within];
}

std::string titlesText() {
    std::string text;
    for (int n = 1; n <= trackCount; ++n)
        text += trackTitle(n) + "\n";
    return text;
}

std::string creditsText() {
    std::string text;
    for (const ArtistListing& artist : catalogueArtists())
        text += artist.name + "\n";
    return text;
}
