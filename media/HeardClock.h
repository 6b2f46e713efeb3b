#pragma once
#include <cstdint>

// How much of a track has been heard: what the sound output took of it, less what the output
// says it still holds unheard (AudioOutput::unheardFrames), not counting the silence it took
// after the track's last sample. Once the end has been heard, the position is the length, and
// the length is where the samples ran out. No locking of its own: the media device guards it
// with its mutex.
class HeardClock {
public:
    explicit HeardClock(int64_t lengthFrames) : lengthFrames_(lengthFrames) {}

    // The output took `track` frames of the track, then `silence` frames of silence.
    void took(int64_t track, int64_t silence);
    // Of `outputUnheard` frames the output still holds, those that are the track's.
    int64_t unheardOfTrack(int64_t outputUnheard) const;
    int64_t heardFrames(int64_t outputUnheard) const;
    int64_t lengthFrames() const { return lengthFrames_; }

    void endHeard();
    bool ended() const { return endHeard_; }
    void rewind(); // played again from the start

private:
    int64_t tookFrames_ = 0; // of the track, since its start
    int64_t lengthFrames_;
    // Silence taken since the track's last sample: what the output holds beyond this is the
    // track's, not yet heard.
    int64_t trailingSilence_ = 0;
    bool endHeard_ = false;
};
