#pragma once

#include "AudioFormat.h"

// The highest magnitude of the band-limited signal the samples stand for, found between
// the samples as well as on them: the sound is interpolated at eight points per sample
// period by a windowed-sinc polyphase filter. At 22 050 Hz a fourfold grid can miss an
// inter-sample peak by a few tenths of a decibel; eightfold stays within about 0.1 dB for
// anything below 8 kHz. Linear, not in dB.
double oversampledPeak(const Samples& samples);

// The same in dB relative to full scale (−inf for silence).
double oversampledPeakDb(const Samples& samples);
