#pragma once

#include <vector>

// Every sound the composer makes is mono at the catalogue's own rate, so the encoder never
// has to resample and the oscillators know their Nyquist limit at compile time.
inline constexpr int sampleRate = 22050;
inline constexpr double nyquist = sampleRate / 2.0;

using Samples = std::vector<float>;
using Bytes = std::vector<unsigned char>;
