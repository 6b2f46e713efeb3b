/*
 * Synthesises a track's test tone: a sine at the track's pitch, scaled to the peak level and
 * shaped at both ends.
 */
#include "TestTone.h"

#include <cmath>
#include <numbers>

double testToneFrequency(int trackNumber) {
    // One semitone per track: track 1 gives 220 Hz, track 13 gives 440 Hz.
    return 220.0 * std::pow(2.0, (trackNumber - 1) / 12.0);
}

Samples renderTestTone(int trackNumber) {
    const double frequency = testToneFrequency(trackNumber);
    const double amplitude = std::pow(10.0, testTonePeakDbfs / 20.0);
    const auto length = static_cast<std::size_t>(std::lround(testToneSeconds * sampleRate));
    const auto fade = static_cast<std::size_t>(std::lround(testToneFadeSeconds * sampleRate));
    Samples tone(length);
    for (std::size_t i = 0; i < length; ++i) {
        double gain = 1.0;
        // Distance to the nearer end, so one formula serves both fades; at 0 the gain is 0.
        const std::size_t fromEdge = std::min(i, length - 1 - i);
        if (fromEdge < fade)
            gain = 0.5 - 0.5 * std::cos(std::numbers::pi * double(fromEdge) / double(fade));
        const double phase = 2.0 * std::numbers::pi * frequency * double(i) / sampleRate;
        tone[i] = static_cast<float>(amplitude * gain * std::sin(phase));
    }
    return tone;
}
