#pragma once

#include "AudioFormat.h"

#include <cstdint>

enum class Drum { kick, snare, clap, closedHat, openHat, rim, shaker, tom, crash, ride };

// What the hats are made of: filtered noise (a brushed, shaker-like hat), six inharmonic
// square-ish partials (a machine's metal), or two-operator FM at an inharmonic ratio (a
// clangy, ringing metal).
enum class HatMetal { noise, partials, fm };

// The character of one artist's kit: the same drum names sound different from artist to
// artist, in pitch, colour, length and what the metal is made of.
struct DrumKit {
    double kickStartHz = 150, kickEndHz = 48, kickDecaySeconds = 0.05, kickClick = 0.25;
    double kickClickHz = 3000; // where the beater's click sits
    double kickDrive = 1.4;    // soft-clip drive of the body: more is rounder and louder
    double kickHarmonic = 0.3; // the body's octave, what carries the kick on small speakers
    double snareToneHz = 190, snareDecaySeconds = 0.16, snareNoise = 0.75;
    double snareBrightHz = 4500;     // centre of the wires' band
    double snareRing = 0.35;         // 0 a wide hiss of wires … 0.9 a narrow, ringing band
    double snareModeRatio = 1.59;    // the shell's second mode over its first
    double snareBodySeconds = 0.045; // how long the shell rings
    double hatHighPassHz = 7000, hatDecaySeconds = 0.04, openHatDecaySeconds = 0.28;
    HatMetal hatMetal = HatMetal::partials;
    double hatMetalShare = 0.58; // metal against noise in the hats
    double hatMetalHz = 385;     // the metal's lowest partial (or FM carrier)
    double tomHz = 140;
    double crashDecaySeconds = 1.4;
    double cymbalMetalHz = 280;    // the crash's lowest partial; the ride's sits higher
    double cymbalBrightHz = 12000; // the cymbals' low-pass as they are struck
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
