#pragma once

#include "AudioFormat.h"

// EBU R 128 figures of a piece of mono sound at the catalogue's rate.
struct Loudness {
    double integratedLufs = 0; // gated integrated loudness
    double truePeakDbtp = 0;   // peak oversampled eightfold, dB relative to full scale
};

// Loudness by libebur128, true peak by the eightfold oversampling of TruePeak.h.
// Throws std::runtime_error if the meter cannot be set up.
Loudness measureLoudness(const Samples& samples);
