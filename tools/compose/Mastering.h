#pragma once

#include "AudioFormat.h"
#include "Loudness.h"
#include "Mp3Encoder.h"

inline constexpr double targetLoudnessLufs = -16.0;
inline constexpr double truePeakCeilingDbtp = -1.0;

// Holds the sample peak of `samples` at or below `ceiling` (linear) with a smooth gain curve:
// the gain falls a couple of milliseconds ahead of a peak and recovers over about 80 ms.
Samples limitPeaks(const Samples& samples, double ceiling);

// Brings the peaks over `ceiling` (linear) down to it without pressing the loudest hits flat
// against it: those within `accentMarginDb` of the track's peak keep their shape and their
// margin over the rest, which are brought under them, in their order. With a margin of 0
// it is a limiter with a soft knee. (Gain smoothed as limitPeaks smooths it.)
Samples shapePeaks(const Samples& samples, double ceiling, double accentMarginDb);

struct MasteredTrack {
    Bytes mp3;
    Loudness decoded; // measured on the decoded MP3, as a listener gets it
    double decodedSeconds = 0;
    int encodings = 0;
};

// How far the loudest hits of a track stay above the rest when its peaks are brought down.
inline constexpr double defaultAccentMarginDb = 1.3;

// Brings the mix to −16 LUFS with its true peak (oversampled eightfold) under −1 dBTP,
// judged on the decoded MP3, its peaks shaped with the given accent margin:
// encoding changes both figures a little, so gain and limiter are corrected and the mix
// encoded again until the decoded stream meets them. Throws std::runtime_error if it never does.
MasteredTrack masterTrack(const Samples& mix, StreamForm form,
                          double accentMarginDb = defaultAccentMarginDb);
