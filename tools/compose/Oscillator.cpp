#include "Oscillator.h"

#include "AudioFormat.h"

#include <cmath>
#include <numbers>

namespace {

// Residual that turns a hard step at phase 0 into a band-limited one (two-sample polynomial).
double polyBlep(double t, double step) {
    if (t < step) {
        t /= step;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - step) {
        t = (t - 1.0) / step;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

double wrap(double phase) {
    return phase - std::floor(phase);
}

} // namespace

double Oscillator::squareLike(double step) const {
    double value = phase < width ? 1.0 : -1.0;
    value += polyBlep(phase, step);
    value -= polyBlep(wrap(phase + 1.0 - width), step);
    // A pulse narrower than one half is not centred on zero; its mean is 2w − 1.
    return value - (2.0 * width - 1.0);
}

double Oscillator::next(double frequency) {
    const double step = std::min(frequency / sampleRate, 0.5);
    double value = 0;
    switch (waveform) {
    case Waveform::sine:
        value = std::sin(2.0 * std::numbers::pi * phase);
        break;
    case Waveform::saw:
        value = 2.0 * phase - 1.0 - polyBlep(phase, step);
        break;
    case Waveform::square:
    case Waveform::pulse:
        value = squareLike(step);
        break;
    case Waveform::triangle:
        // Leaky so that rounding never lets it drift away from zero.
        triangleState = 0.999 * triangleState + 4.0 * step * squareLike(step);
        value = triangleState;
        break;
    }
    phase = wrap(phase + step);
    return value;
}
