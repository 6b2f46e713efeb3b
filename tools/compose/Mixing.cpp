#include "Mixing.h"

#include "Biquad.h"
#include "SeededRandom.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

void filter(Samples& part, Biquad stage) {
    for (float& sample : part)
        sample = float(stage.process(sample));
}

double power(const Samples& part) {
    double sum = 0;
    for (float sample : part)
        sum += double(sample) * sample;
    return sum / double(std::max<std::size_t>(1, part.size()));
}

// Power of the part below 150 Hz and in the octave 1 - 2 kHz (fourth-order edges).
struct BandPowers {
    double low, presence, whole;
};

BandPowers bandPowers(const Samples& mix) {
    Biquad low1 = Biquad::lowPass(150, 0.5412), low2 = Biquad::lowPass(150, 1.3066);
    Biquad up1 = Biquad::highPass(1000, 0.5412), up2 = Biquad::highPass(1000, 1.3066);
    Biquad down1 = Biquad::lowPass(2000, 0.5412), down2 = Biquad::lowPass(2000, 1.3066);
    BandPowers result{0, 0, 0};
    for (float sample : mix) {
        const double low = low2.process(low1.process(sample));
        const double presence = down2.process(down1.process(up2.process(up1.process(sample))));
        result.low += low * low;
        result.presence += presence * presence;
        result.whole += double(sample) * sample;
    }
    return result;
}

// A bass amp's bite and a bass player's even touch: an asymmetric soft clip of the part,
// scaled so that its louder notes drive it, which adds the second and third harmonics a
// small speaker can play and keeps the line's level even; the power is restored after.
void addGrit(Samples& bass, double grit) {
    std::vector<float> magnitudes;
    for (std::size_t i = 0; i < bass.size(); i += 7)
        magnitudes.push_back(std::abs(bass[i]));
    if (grit <= 0 || magnitudes.empty())
        return;
    const auto loud = magnitudes.begin() + std::ptrdiff_t(magnitudes.size() * 97 / 100);
    std::nth_element(magnitudes.begin(), loud, magnitudes.end());
    const double reference = *loud;
    if (reference <= 0)
        return;
    const double drive = 1.0 + 2.5 * grit, bias = 0.25 * grit;
    const double rest = std::tanh(drive * bias);
    const double before = power(bass);
    for (float& sample : bass) {
        const double x = sample / reference;
        sample = float(std::tanh(drive * (x + bias)) - rest);
    }
    filter(bass, Biquad::highPass(25));
    const double after = power(bass);
    if (after > 0)
        for (float& sample : bass)
            sample = float(sample * std::sqrt(before / after));
}

// The desk's clipper on a drum bus: a hit's first few milliseconds are its loudest by far,
// and rounding them off lets the mix be loud without a limiter; the harmonics it adds help
// small speakers find the kick. It only rounds the hardest hits: set lower, it brought every
// hit up to one level, and the accents were lost.
void clipDrums(Samples& drums, double fractionOfPeak) {
    double peak = 0;
    for (float sample : drums)
        peak = std::max(peak, double(std::abs(sample)));
    if (peak <= 0)
        return;
    const double threshold = fractionOfPeak * peak;
    for (float& sample : drums)
        sample = float(threshold * std::tanh(sample / threshold));
}

void add(Samples& into, const Samples& from, double gain) {
    for (std::size_t i = 0; i < into.size() && i < from.size(); ++i)
        into[i] += float(from[i] * gain);
}

} // namespace

Samples mixStems(Stems stems, const MixBalance& balance, std::uint64_t seed) {
    const std::size_t length = stems.kick.size();
    clipDrums(stems.kick, 0.8);
    clipDrums(stems.drums, 0.85);
    filter(stems.kick, Biquad::highPass(28));
    addGrit(stems.bass, balance.bassGrit);
    filter(stems.bass, Biquad::highPass(balance.bassHighPassHz));
    filter(stems.drums, Biquad::highPass(balance.drumHighPassHz));
    Samples tonal(length);
    for (const Samples* part : {&stems.chords, &stems.lead, &stems.arp})
        add(tonal, *part, 1.0);
    for (Samples* part : {&tonal, &stems.returns}) {
        filter(*part, Biquad::highPass(balance.voiceHighPassHz));
        filter(*part, Biquad::highPass(balance.voiceHighPassHz * 0.8));
    }

    // Kick against bass by their power; then the low parts as a whole and the presence of
    // the tonal parts, found by measuring the mix and correcting a few times.
    const double kickPower = power(stems.kick), bassPower = power(stems.bass);
    double kickGain = 1.0;
    if (kickPower > 0 && bassPower > 0)
        kickGain = std::sqrt(balance.kickShare / (1.0 - balance.kickShare) * bassPower / kickPower);
    Samples low(length);
    add(low, stems.kick, kickGain);
    add(low, stems.bass, 1.0);
    Samples hiss(length);
    SeededRandom random(seed);
    Biquad hissBand = Biquad::bandPass(4500, 0.7);
    for (float& sample : hiss)
        sample = float(balance.hiss * hissBand.process(random.bipolar()));

    double lowGain = 1.0, presenceDb = 0.0;
    Samples mix;
    for (int round = 0; round < 6; ++round) {
        Samples present = tonal;
        filter(present, Biquad::highShelf(900, presenceDb));
        mix.assign(length, 0.0f);
        add(mix, low, lowGain);
        add(mix, present, 1.0);
        add(mix, stems.drums, 1.0);
        add(mix, stems.returns, 1.0);
        add(mix, hiss, 1.0);
        filter(mix, Biquad::lowShelf(90, balance.busLowShelfDb));
        if (balance.toneHz > 0)
            filter(mix, Biquad::lowPass(balance.toneHz));
        const BandPowers bands = bandPowers(mix);
        if (bands.whole <= 0 || bands.low <= 0 || bands.presence <= 0)
            break;
        const double share = bands.low / bands.whole;
        const double odds = balance.lowShare / (1.0 - balance.lowShare);
        lowGain *= std::clamp(std::sqrt(odds / (share / std::max(1e-6, 1.0 - share))), 0.5, 2.0);
        const double presence = 10.0 * std::log10(bands.presence / bands.whole);
        presenceDb = std::clamp(presenceDb + (balance.presenceDb - presence), -6.0, 15.0);
    }
    return mix;
}
