/*
 * setCutoff derives the coefficients and process uses them to advance two stored integrator states
 * by one sample. Call setCutoff first: until then a1 to a3 are 0 and the low-pass output stays
 * silent.
 */
#include "Filter.h"

#include "AudioFormat.h"

#include <algorithm>
#include <cmath>
#include <numbers>

void StateVariableFilter::setCutoff(double cutoffHz, double resonance) {
    const double cutoff = std::clamp(cutoffHz, 20.0, nyquist * 0.9);
    g = std::tan(std::numbers::pi * cutoff / sampleRate);
    // Damping falls from 2 to 0.1 and stays above 0, so even full resonance dies away.
    k = 2.0 - 1.9 * std::clamp(resonance, 0.0, 1.0);
    a1 = 1.0 / (1.0 + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

StateVariableFilter::Outputs StateVariableFilter::process(double input) {
    const double v3 = input - ic2;
    const double v1 = a1 * ic1 + a2 * v3;
    const double v2 = ic2 + a2 * ic1 + a3 * v3;
    ic1 = 2.0 * v1 - ic1;
    ic2 = 2.0 * v2 - ic2;
    return {v2, v1, input - k * v1 - v2};
}
