#include "TrackComposer.h"

#include "Arranger.h"
#include "ArtistStyle.h"
#include "CatalogueListing.h"
#include "Renderer.h"
#include "SeededRandom.h"

namespace {

// The track number is mixed into a seed of its own. (Seeds one SplitMix64 increment apart,
// as base + n * increment would be, start the same stream one draw apart: neighbouring
// tracks would get the same grooves and bass lines, shifted by a draw.)
std::uint64_t trackSeed(int trackNumber) {
    SeededRandom mixer(0x50E11A40ull * 2654435761ull ^
                       (std::uint64_t(trackNumber) * 0xD1B54A32D192ED03ull));
    return mixer.next();
}

// Most tracks run 90 to 135 s; the VBR track is made longer so that its stream, which
// spends few bits on quiet passages, is still of a full track's size.
double targetSeconds(int trackNumber) {
    SeededRandom random(trackSeed(trackNumber) ^ 0x1E57u);
    if (streamFormOf(trackNumber) == StreamForm::variableWithoutHeaderFrame)
        return 125.0;
    return 90.0 + random.unit() * 45.0;
}

} // namespace

StreamForm streamFormOf(int trackNumber) {
    return trackNumber == 19 ? StreamForm::variableWithoutHeaderFrame
                             : StreamForm::constantWithInfoFrame;
}

Score composeTrackScore(int trackNumber) {
    const ArtistStyle& style = artistStyle(artistIndexOfTrack(trackNumber));
    const int artist = artistIndexOfTrack(trackNumber);
    const TrackPlace place{indexWithinArtist(trackNumber),
                           int(catalogueArtists()[std::size_t(artist)].titles.size())};
    return arrangeTrack(style, trackSeed(trackNumber), targetSeconds(trackNumber), place);
}

double accentMarginOf(int trackNumber) {
    return artistStyle(artistIndexOfTrack(trackNumber)).accentMarginDb;
}

Samples renderTrackMix(int trackNumber, double maxSeconds) {
    const ArtistStyle& style = artistStyle(artistIndexOfTrack(trackNumber));
    return renderScore(composeTrackScore(trackNumber), style, trackSeed(trackNumber) + 1,
                       maxSeconds);
}
