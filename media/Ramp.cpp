/*
 * Scales interleaved 16-bit samples in place along half a cosine wave, with one gain for all
 * channels of a frame; down() reads the curve of up() backwards.
 */
#include "Ramp.h"

#include <algorithm>
#include <cmath>

namespace {

// Gain at frame `i` of a rise over `frames` frames: 0 before the first, 1 after the last.
double rising(int i, int frames) {
    const double pi = std::acos(-1.0);
    // The half frame takes the curve at each frame's middle: over 4 frames the gains are about
    // 0.04, 0.31, 0.69 and 0.96.
    return 0.5 - 0.5 * std::cos(pi * (i + 0.5) / frames);
}

void scale(int16_t* frame, int channels, double gain) {
    for (int c = 0; c < channels; ++c) {
        frame[c] = static_cast<int16_t>(std::lrint(frame[c] * gain));
    }
}

} // namespace

void Ramp::down(int16_t* samples, int frames, int channels, int thenSilence) {
    for (int i = 0; i < frames; ++i) {
        scale(samples + i * channels, channels, rising(frames - 1 - i, frames));
    }
    std::fill(samples + frames * channels, samples + (frames + thenSilence) * channels, int16_t{0});
}

void Ramp::up(int16_t* samples, int frames, int channels) {
    for (int i = 0; i < frames; ++i) {
        scale(samples + i * channels, channels, rising(i, frames));
    }
}
