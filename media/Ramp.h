#pragma once
#include <cstdint>

// Gain ramps over a few milliseconds, so that sound that stops or starts does not click: a
// raised cosine, which begins and ends without a step in level or slope.
namespace Ramp {

// The first `frames` frames of `samples` fall from full level to silence; with `thenSilence`
// frames more after them, those are silenced too.
void down(int16_t* samples, int frames, int channels, int thenSilence = 0);
// The first `frames` frames rise from silence to full level.
void up(int16_t* samples, int frames, int channels);

} // namespace Ramp
