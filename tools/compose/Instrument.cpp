/*
 * Renders one note at a time and mixes it into a shared bus. Each call builds a new generator and
 * filter, then for each sample takes the raw tone, low-passes it if needed, applies the amplitude
 * envelope and adds the result. Random values come from the call's own seed, so a note's sound
 * does not depend on which notes were rendered before it.
 */
#include "Instrument.h"

#include "Filter.h"
#include "SeededRandom.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double twoPi = 2.0 * std::numbers::pi;

// The voice-specific part: one raw sample of the note's tone before its amplitude envelope.
class ToneGenerator {
public:
    ToneGenerator(const Instrument& instrument, double frequency, SeededRandom& random)
        : instrument(instrument), frequency(frequency) {
        for (int i = 0; i < std::max(1, instrument.unison); ++i) {
            oscillators.emplace_back(instrument.waveform, random.unit(), instrument.pulseWidth);
            // Spreads the voices evenly from -1 to 1: three voices with detuneCents 10 sit at -10,
            // 0 and +10 cents. A single voice stays in tune, and the test keeps unison - 1 from
            // being a zero divisor.
            const double spread =
                instrument.unison > 1 ? (2.0 * i / (instrument.unison - 1) - 1.0) : 0.0;
            detune.push_back(std::pow(2.0, spread * instrument.detuneCents / 1200.0));
        }
        if (instrument.source == ToneSource::pluckedString)
            excite(random);
    }

    // Call once per output sample, in order: phases and the delay line advance with each call. The
    // string's delay is fixed when it is excited, so pitchFactor does not reach it.
    double next(double t, double pitchFactor) {
        const double f = frequency * pitchFactor;
        switch (instrument.source) {
        case ToneSource::oscillator:
            return oscillatorSample(f);
        case ToneSource::electricPiano:
            return fmSample(t, f, 1.0);
        case ToneSource::bell:
            return fmSample(t, f, 3.5);
        case ToneSource::organ:
            return organSample(f);
        case ToneSource::pluckedString:
            return stringSample();
        }
        return 0;
    }

private:
    double oscillatorSample(double f) {
        double sum = 0;
        for (std::size_t i = 0; i < oscillators.size(); ++i)
            sum += oscillators[i].next(f * detune[i]);
        // Voices with unrelated phases add in power, so the square root keeps the loudness roughly
        // even: four voices are divided by 2.
        sum /= std::sqrt(double(oscillators.size()));
        if (instrument.subOctave > 0) {
            subPhase += f * 0.5 / sampleRate;
            sum += instrument.subOctave * std::sin(twoPi * subPhase);
        }
        return sum;
    }

    // The index is capped so that the sidebands that matter stay below Nyquist.
    double fmSample(double t, double f, double ratio) {
        // By Carson's rule the sidebands reach about f * (1 + ratio * (index + 1)); this is that
        // sum set to 0.9 of Nyquist and solved for the index. For very high notes it turns
        // negative, and the clamp below then leaves a plain sine.
        const double highestSafe = (nyquist * 0.9 / f - 1.0) / ratio - 1.0;
        const double index = std::clamp(instrument.modulationIndex *
                                            std::exp(-t / instrument.modulationDecaySeconds),
                                        0.0, std::max(0.0, highestSafe));
        carrierPhase += f / sampleRate;
        modulatorPhase += f * ratio / sampleRate;
        carrierPhase -= std::floor(carrierPhase);
        modulatorPhase -= std::floor(modulatorPhase);
        return std::sin(twoPi * carrierPhase + index * std::sin(twoPi * modulatorPhase));
    }

    double organSample(double f) {
        static constexpr double harmonics[] = {1, 2, 3, 4, 6, 8};
        static constexpr double weights[] = {1.0, 0.7, 0.45, 0.3, 0.15, 0.1};
        carrierPhase += f / sampleRate;
        // Dropping whole cycles causes no jump, because the harmonics are whole multiples and land
        // on the same phase.
        carrierPhase -= std::floor(carrierPhase);
        double sum = 0;
        for (int i = 0; i < 6; ++i)
            if (f * harmonics[i] < nyquist * 0.9)
                sum += weights[i] * std::sin(twoPi * carrierPhase * harmonics[i]);
        return sum * 0.5;
    }

    void excite(SeededRandom& random) {
        const double period = std::max(2.0, sampleRate / frequency);
        // The two extra slots leave room for a period that is not a whole number of samples, read
        // between two neighbours.
        delayLine.resize(static_cast<std::size_t>(period) + 2);
        fractionalDelay = period;
        // A low-passed noise burst: a softer pick gives a rounder string.
        double smoothed = 0;
        for (double& sample : delayLine) {
            smoothed += instrument.brightness * (random.bipolar() - smoothed);
            sample = smoothed;
        }
        // The loop's averaging filter passes a constant offset with the least loss, so one left in
        // the burst would linger under the note.
        double mean = 0;
        for (double sample : delayLine)
            mean += sample;
        mean /= double(delayLine.size());
        for (double& sample : delayLine)
            sample -= mean;
    }

    double stringSample() {
        const std::size_t size = delayLine.size();
        // With a period of 100.25 the line has 102 slots; at writeIndex 0, readAt is 1.75, three
        // quarters of the way from slot 1 (101 samples old) to slot 2 (100 old). Rounding to a
        // whole slot would put high notes out of tune.
        const double readAt = double(writeIndex) + double(size) - fractionalDelay;
        const auto base = static_cast<std::size_t>(readAt);
        const double fraction = readAt - double(base);
        const double a = delayLine[base % size];
        const double b = delayLine[(base + 1) % size];
        const double delayed = a + fraction * (b - a);
        // The averaging loss filter, slightly damped, is what makes it decay like a string.
        const double output = 0.996 * 0.5 * (delayed + previousString);
        previousString = delayed;
        delayLine[writeIndex] = output;
        writeIndex = (writeIndex + 1) % size;
        // The gain applies only to the returned sample; inside the loop it would push the feedback
        // above 1 and the string would grow.
        return output * 1.6;
    }

    // Held by reference, so the instrument must outlive the generator.
    const Instrument& instrument;
    double frequency;
    std::vector<Oscillator> oscillators;
    std::vector<double> detune;
    double subPhase = 0;
    double carrierPhase = 0, modulatorPhase = 0;
    std::vector<double> delayLine;
    double fractionalDelay = 0;
    std::size_t writeIndex = 0;
    double previousString = 0;
};

} // namespace

double pitchToHz(double pitch) {
    return 440.0 * std::pow(2.0, (pitch - 69.0) / 12.0);
}

void renderTone(const Instrument& instrument, const ToneEvent& tone, std::uint64_t seed,
                Samples& bus) {
    SeededRandom random(seed);
    const double frequency = pitchToHz(tone.pitch);
    // The generator takes its draws first and the vibrato phase follows from the same stream;
    // changing that order changes how a given seed sounds.
    ToneGenerator generator(instrument, frequency, random);
    StateVariableFilter filter;
    const bool filtered = instrument.cutoffHz < nyquist || instrument.cutoffEnvelopeHz > 0;

    const auto first = static_cast<long>(std::lround(tone.startSeconds * sampleRate));
    const double total = tone.gateSeconds + instrument.amplitude.tailSeconds();
    const auto length = static_cast<long>(total * sampleRate);
    const double vibratoPhase = random.unit();
    for (long i = 0; i < length; ++i) {
        const long at = first + i;
        if (at >= long(bus.size()))
            break;
        const double t = double(i) / sampleRate;
        double pitchFactor = 1.0;
        if (instrument.vibratoCents > 0 && t > instrument.vibratoDelaySeconds) {
            // Vibrato deepens from nothing to full over 0.3 seconds after its delay, so the pitch
            // does not jump when it sets in.
            const double depth = std::min(1.0, (t - instrument.vibratoDelaySeconds) / 0.3);
            pitchFactor =
                std::pow(2.0, depth * instrument.vibratoCents / 1200.0 *
                                  std::sin(twoPi * (vibratoPhase + instrument.vibratoHz * t)));
        }
        double sample = generator.next(t, pitchFactor);
        if (filtered) {
            // Updating every 16 samples spares a tangent and an envelope per sample. Sample 0 is
            // included, so the filter has its coefficients before its first use.
            if (i % 16 == 0) {
                const double cutoff = instrument.cutoffHz + instrument.cutoffKeyTrack * frequency +
                                      instrument.cutoffEnvelopeHz *
                                          instrument.filterEnvelope.level(t, tone.gateSeconds);
                filter.setCutoff(cutoff, instrument.resonance);
            }
            sample = filter.lowPass(sample);
        }
        const double gain = instrument.amplitude.level(t, tone.gateSeconds);
        // A note that starts before the bus is still computed from its beginning, so phases,
        // string and filter are in the right state once at reaches 0; only the adding is skipped.
        if (at >= 0)
            bus[at] += float(sample * gain * tone.velocity * instrument.level);
    }
}
