#pragma once

#include "AudioFormat.h"

// EBU R 128 figures of a piece of mono sound at the catalogue's rate.
struct Loudness {
    double integratedLufs = 0; // gated integrated loudness
    double truePeakDbtp = 0;   // oversampled peak, dB relative to full scale
};

// Measured with libebur128. Throws std::runtime_error if the meter cannot be set up.
Loudness measureLoudness(const Samples& samples);
