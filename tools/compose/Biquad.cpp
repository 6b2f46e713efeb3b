/*
 * Turns a frequency with a Q or a gain in decibels into a second-order filter. Each factory takes
 * the shared cosine and alpha from angleOf, works out its own six coefficients and passes them to
 * the private constructor. The filter starts with empty memory, so separate signals need separate
 * instances.
 */
#include "Biquad.h"

#include "AudioFormat.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

struct Angle {
    double cosine, alpha;
};

Angle angleOf(double hz, double q) {
    // The clamp keeps w strictly between 0 and pi, so a positive q gives a positive alpha and 1 +
    // alpha cannot reach zero; 12000 Hz becomes 10473.75 Hz.
    const double w = 2.0 * std::numbers::pi * std::clamp(hz, 5.0, nyquist * 0.95) / sampleRate;
    return {std::cos(w), std::sin(w) / (2.0 * q)};
}

} // namespace

// Dividing by a0 lets process leave it out.
Biquad::Biquad(double b0, double b1, double b2, double a0, double a1, double a2)
    : b0(b0 / a0), b1(b1 / a0), b2(b2 / a0), a1(a1 / a0), a2(a2 / a0) {}

Biquad Biquad::lowPass(double hz, double q) {
    const auto [c, alpha] = angleOf(hz, q);
    return {(1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha};
}

Biquad Biquad::highPass(double hz, double q) {
    const auto [c, alpha] = angleOf(hz, q);
    return {(1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha};
}

Biquad Biquad::bandPass(double hz, double q) {
    const auto [c, alpha] = angleOf(hz, q);
    return {alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha};
}

Biquad Biquad::peak(double hz, double q, double gainDb) {
    // The gain at the centre is a squared, hence 40 and not 20: 6 dB gives a of about 1.41 and a
    // gain of about 2.
    const double a = std::pow(10.0, gainDb / 40.0);
    const auto [c, alpha] = angleOf(hz, q);
    return {1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a};
}

// Shelves with a slope of one (no overshoot).
Biquad Biquad::lowShelf(double hz, double gainDb) {
    const double a = std::pow(10.0, gainDb / 40.0);
    const auto [c, alpha] = angleOf(hz, 0.7071);
    const double s = 2.0 * std::sqrt(a) * alpha;
    return {a * ((a + 1) - (a - 1) * c + s), 2 * a * ((a - 1) - (a + 1) * c),
            a * ((a + 1) - (a - 1) * c - s), (a + 1) + (a - 1) * c + s,
            -2 * ((a - 1) + (a + 1) * c),    (a + 1) + (a - 1) * c - s};
}

Biquad Biquad::highShelf(double hz, double gainDb) {
    const double a = std::pow(10.0, gainDb / 40.0);
    const auto [c, alpha] = angleOf(hz, 0.7071);
    const double s = 2.0 * std::sqrt(a) * alpha;
    return {a * ((a + 1) + (a - 1) * c + s), -2 * a * ((a - 1) + (a + 1) * c),
            a * ((a + 1) + (a - 1) * c - s), (a + 1) - (a - 1) * c + s,
            2 * ((a - 1) - (a + 1) * c),     (a + 1) - (a - 1) * c - s};
}
