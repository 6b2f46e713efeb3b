#include "Mastering.h"

#include "DecodedMp3.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

double dbToGain(double db) {
    return std::pow(10.0, db / 20.0);
}

} // namespace

Samples limitPeaks(const Samples& samples, double ceiling) {
    const std::size_t size = samples.size();
    std::vector<double> gain(size);
    for (std::size_t i = 0; i < size; ++i) {
        const double magnitude = std::abs(samples[i]);
        gain[i] = magnitude > ceiling ? ceiling / magnitude : 1.0;
    }
    // Recover slowly after a peak (forwards) and fall early before one (backwards); both
    // passes only ever lower the gain, so every peak stays under the ceiling.
    const double release = 1.0 - std::exp(-1.0 / (0.08 * sampleRate));
    const double attack = 1.0 - std::exp(-1.0 / (0.002 * sampleRate));
    for (std::size_t i = 1; i < size; ++i)
        gain[i] = std::min(gain[i], gain[i - 1] + (1.0 - gain[i - 1]) * release);
    for (std::size_t i = size - 1; i-- > 0;)
        gain[i] = std::min(gain[i], gain[i + 1] + (1.0 - gain[i + 1]) * attack);
    Samples limited(size);
    for (std::size_t i = 0; i < size; ++i)
        limited[i] = float(samples[i] * gain[i]);
    return limited;
}

MasteredTrack masterTrack(const Samples& mix, StreamForm form) {
    const Loudness raw = measureLoudness(mix);
    double gainDb = targetLoudnessLufs - raw.integratedLufs;
    // The limiter starts just under the true-peak ceiling and comes down only as far as the
    // decoded stream asks: every tenth of a decibel it starts lower flattens more hits.
    double ceilingDb = -1.3;
    MasteredTrack result;
    for (int attempt = 1; attempt <= 16; ++attempt) {
        Samples scaled(mix.size());
        const double gain = dbToGain(gainDb);
        for (std::size_t i = 0; i < mix.size(); ++i)
            scaled[i] = float(mix[i] * gain);
        result.mp3 = encodeMp3(limitPeaks(scaled, dbToGain(ceilingDb)), form);
        const Samples decoded = decodeMp3(result.mp3);
        result.decoded = measureLoudness(decoded);
        result.decodedSeconds = double(decoded.size()) / sampleRate;
        result.encodings = attempt;

        const double loudnessError = targetLoudnessLufs - result.decoded.integratedLufs;
        const double peakExcess = result.decoded.truePeakDbtp - (truePeakCeilingDbtp - 0.2);
        if (std::abs(loudnessError) <= 0.25 && peakExcess <= 0)
            return result;
        gainDb += loudnessError;
        if (peakExcess > 0)
            ceilingDb -= peakExcess + 0.1;
    }
    throw std::runtime_error("could not bring the track to " + std::to_string(targetLoudnessLufs) +
                             " LUFS under " + std::to_string(truePeakCeilingDbtp) +
                             " dBTP (last: " + std::to_string(result.decoded.integratedLufs) +
                             " LUFS, " + std::to_string(result.decoded.truePeakDbtp) + " dBTP)");
}
