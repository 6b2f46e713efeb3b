#pragma once

// A single band-limited oscillator. Saw, square and pulse are PolyBLEP-corrected at every
// edge and the triangle is the leaky integral of the corrected square, so none of them folds
// harmonics back below the 11 025 Hz Nyquist limit the way naive waveforms would.
enum class Waveform { sine, triangle, saw, square, pulse };

class Oscillator {
public:
    Oscillator(Waveform waveform, double startPhase, double pulseWidth = 0.5)
        : waveform(waveform), phase(startPhase), width(pulseWidth) {}

    // One sample at the given frequency (Hz), which may change from sample to sample.
    double next(double frequency);

private:
    double squareLike(double step) const;

    Waveform waveform;
    double phase;
    double width;
    double triangleState = 0;
};
