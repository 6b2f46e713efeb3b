#include "TrackComposer.h"

#include "Arranger.h"
#include "ArtistStyle.h"
#include "CatalogueListing.h"
#include "Renderer.h"
#include "SeededRandom.h"

namespace {

std::uint64_t trackSeed(int trackNumber) {
    return 0x50E11A40ull * 2654435761ull + std::uint64_t(trackNumber) * 0x9E3779B97F4A7C15ull;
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
    return arrangeTrack(style, trackSeed(trackNumber), targetSeconds(trackNumber));
}

Samples renderTrackMix(int trackNumber, double maxSeconds) {
    const ArtistStyle& style = artistStyle(artistIndexOfTrack(trackNumber));
    return renderScore(composeTrackScore(trackNumber), style, trackSeed(trackNumber) + 1,
                       maxSeconds);
}
