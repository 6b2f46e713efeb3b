/*
 * Works out the heard position from running counts of the track frames taken and of the silence
 * since, set against the output's unheard count.
 */
#include "HeardClock.h"

#include <algorithm>

void HeardClock::took(int64_t track, int64_t silence) {
    tookFrames_ += track;
    trailingSilence_ = (track > 0 ? 0 : trailingSilence_) + silence;
}

int64_t HeardClock::unheardOfTrack(int64_t outputUnheard) const {
    // With 50 silent frames taken last, 80 unheard leave 30 of the track.
    return std::max<int64_t>(0, outputUnheard - trailingSilence_);
}

int64_t HeardClock::heardFrames(int64_t outputUnheard) const {
    return endHeard_ ? tookFrames_
                     : std::max<int64_t>(0, tookFrames_ - unheardOfTrack(outputUnheard));
}

void HeardClock::endHeard() {
    lengthFrames_ = tookFrames_;
    endHeard_ = true;
}

void HeardClock::rewind() {
    tookFrames_ = 0;
    trailingSilence_ = 0;
    endHeard_ = false;
}
