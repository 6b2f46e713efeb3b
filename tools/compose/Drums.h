#pragma once

#include "AudioFormat.h"

#include <cstdint>

enum class Drum { kick, snare, clap, closedHat, openHat, rim, shaker, tom, crash, ride };

// The tuning of one artist's kit: the same drum names sound different from artist to artist.
struct DrumKit {
    double kickStartHz = 150, kickEndHz = 48, kickDecaySeconds = 0.32, kickClick = 0.25;
    double snareToneHz = 190, snareDecaySeconds = 0.16, snareNoise = 0.75;
    double snareBrightHz = 4500;
    double hatHighPassHz = 7000, hatDecaySeconds = 0.04, openHatDecaySeconds = 0.28;
    double tomHz = 140;
    double crashDecaySeconds = 1.4;
    // Holds each noise value for this many samples: 1 is clean, more gives a grainy,
    // console-like noise.
    int noiseHold = 1;
    double level = 1.0;
};

// Adds one drum hit at startSeconds into bus (not grown). Velocity (0 … 1.2) sets both the
// level and how bright and long the hit is; tune scales a tom's pitch (fills run down the
// toms) and leaves the other drums as they are.
void renderDrum(Drum drum, const DrumKit& kit, double startSeconds, double velocity,
                std::uint64_t seed, Samples& bus, double tune = 1.0);
