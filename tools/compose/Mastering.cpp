#include "Mastering.h"

#include "DecodedMp3.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

double dbToGain(double db) {
    return std::pow(10.0, db / 20.0);
}

double gainToDb(double gain) {
    return 20.0 * std::log10(std::max(gain, 1e-12));
}

// Recover slowly after a peak (forwards) and fall early before one (backwards); both
// passes only ever lower the gain, so no sample gets more gain than it asked for.
void smoothGain(std::vector<double>& gain) {
    const std::size_t size = gain.size();
    if (size == 0)
        return;
    const double release = 1.0 - std::exp(-1.0 / (0.08 * sampleRate));
    const double attack = 1.0 - std::exp(-1.0 / (0.002 * sampleRate));
    for (std::size_t i = 1; i < size; ++i)
        gain[i] = std::min(gain[i], gain[i - 1] + (1.0 - gain[i - 1]) * release);
    for (std::size_t i = size - 1; i-- > 0;)
        gain[i] = std::min(gain[i], gain[i + 1] + (1.0 - gain[i + 1]) * attack);
}

Samples applyGain(const Samples& samples, const std::vector<double>& gain) {
    Samples out(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        out[i] = float(samples[i] * gain[i]);
    return out;
}

} // namespace

Samples limitPeaks(const Samples& samples, double ceiling) {
    std::vector<double> gain(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double magnitude = std::abs(samples[i]);
        gain[i] = magnitude > ceiling ? ceiling / magnitude : 1.0;
    }
    smoothGain(gain);
    return applyGain(samples, gain);
}

Samples shapePeaks(const Samples& samples, double ceiling, double accentMarginDb) {
    double peak = 0;
    for (float sample : samples)
        peak = std::max(peak, double(std::abs(sample)));
    const double peakDb = gainToDb(peak);
    const double excessDb = peakDb - gainToDb(ceiling);
    if (excessDb <= 0)
        return samples;
    // The top of the track keeps its own shape, turned down by the whole excess; what lies
    // between the knee and it is pressed into a little room left under the top.
    const double roomDb = 0.15;
    const double kneeDb = peakDb - excessDb - accentMarginDb - roomDb;
    const double spanDb = peakDb - accentMarginDb - kneeDb;
    std::vector<double> gain(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double levelDb = gainToDb(std::abs(samples[i]));
        gain[i] = dbToGain(-std::clamp((levelDb - kneeDb) / spanDb, 0.0, 1.0) * excessDb);
    }
    smoothGain(gain);
    return applyGain(samples, gain);
}

MasteredTrack masterTrack(const Samples& mix, StreamForm form, double accentMarginDb) {
    const Loudness raw = measureLoudness(mix);
    double gainDb = targetLoudnessLufs - raw.integratedLufs;
    // The peaks start a little over the true-peak ceiling (encoding rounds them off) and
    // come down only as far as the decoded stream asks: every tenth of a decibel lower
    // presses more hits together under it.
    double ceilingDb = -0.9;
    MasteredTrack result;
    for (int attempt = 1; attempt <= 16; ++attempt) {
        Samples scaled(mix.size());
        const double gain = dbToGain(gainDb);
        for (std::size_t i = 0; i < mix.size(); ++i)
            scaled[i] = float(mix[i] * gain);
        const double ceiling = dbToGain(ceilingDb);
        result.mp3 =
            encodeMp3(limitPeaks(shapePeaks(scaled, ceiling, accentMarginDb), ceiling), form);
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
