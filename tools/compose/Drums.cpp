#include "Drums.h"

#include "Filter.h"
#include "SeededRandom.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double twoPi = 2.0 * std::numbers::pi;

class HeldNoise {
public:
    HeldNoise(std::uint64_t seed, int hold) : random(seed), hold(hold < 1 ? 1 : hold) {}
    double next() {
        if (count++ % hold == 0)
            value = random.bipolar();
        return value;
    }

private:
    SeededRandom random;
    int hold;
    long count = 0;
    double value = 0;
};

// A fast rise over the first millisecond keeps even the hardest hit free of a click.
double onset(double t) {
    return std::min(1.0, t / 0.001);
}

template <typename Voice>
void addHit(double startSeconds, double lengthSeconds, double gain, Samples& bus, Voice voice) {
    const auto first = static_cast<long>(std::lround(startSeconds * sampleRate));
    const auto length = static_cast<long>(lengthSeconds * sampleRate);
    for (long i = 0; i < length; ++i) {
        const long at = first + i;
        if (at >= long(bus.size()))
            break;
        const double t = double(i) / sampleRate;
        // The last 5 ms ramp to zero so the cut-off tail never clicks.
        const double end = std::min(1.0, (lengthSeconds - t) / 0.005);
        const double sample = voice(t) * onset(t) * end * gain;
        if (at >= 0)
            bus[at] += float(sample);
    }
}

void kick(const DrumKit& kit, double start, double gain, Samples& bus) {
    double phase = 0;
    addHit(start, kit.kickDecaySeconds * 5, gain, bus, [&](double t) {
        const double f = kit.kickEndHz + (kit.kickStartHz - kit.kickEndHz) * std::exp(-t / 0.03);
        phase += f / sampleRate;
        const double body = std::sin(twoPi * phase) * std::exp(-t / kit.kickDecaySeconds);
        const double click = kit.kickClick * std::sin(twoPi * 1800 * t) * std::exp(-t / 0.004);
        return body + click;
    });
}

void snare(const DrumKit& kit, double start, double gain, std::uint64_t seed, Samples& bus) {
    HeldNoise noise(seed, kit.noiseHold);
    StateVariableFilter band;
    band.setCutoff(kit.snareBrightHz, 0.2);
    addHit(start, kit.snareDecaySeconds * 5, gain, bus, [&](double t) {
        const double tone =
            std::sin(twoPi * kit.snareToneHz * t) * std::exp(-t / 0.05) +
            0.5 * std::sin(twoPi * kit.snareToneHz * 1.47 * t) * std::exp(-t / 0.03);
        const auto filtered = band.process(noise.next());
        const double rattle =
            (filtered.bandPass + filtered.highPass * 0.5) * std::exp(-t / kit.snareDecaySeconds);
        return (1.0 - kit.snareNoise) * tone + kit.snareNoise * 1.6 * rattle;
    });
}

void clap(const DrumKit& kit, double start, double gain, std::uint64_t seed, Samples& bus) {
    HeldNoise noise(seed, kit.noiseHold);
    StateVariableFilter band;
    band.setCutoff(1400, 0.5);
    addHit(start, 0.4, gain, bus, [&](double t) {
        // Three quick slaps and a short room after them.
        double envelope = std::exp(-t / 0.12) * 0.6;
        for (double slap : {0.0, 0.011, 0.022})
            if (t >= slap)
                envelope += std::exp(-(t - slap) / 0.006);
        return band.bandPass(noise.next()) * envelope * 1.8;
    });
}

void hat(const DrumKit& kit, double start, double gain, double decay, std::uint64_t seed,
         Samples& bus) {
    HeldNoise noise(seed, kit.noiseHold);
    StateVariableFilter high;
    high.setCutoff(kit.hatHighPassHz, 0.3);
    addHit(start, decay * 5 + 0.01, gain, bus,
           [&](double t) { return high.highPass(noise.next()) * std::exp(-t / decay); });
}

void rim(double start, double gain, Samples& bus) {
    addHit(start, 0.08, gain, bus, [&](double t) {
        return (std::sin(twoPi * 1650 * t) + 0.6 * std::sin(twoPi * 2900 * t)) *
               std::exp(-t / 0.012);
    });
}

void shaker(const DrumKit& kit, double start, double gain, std::uint64_t seed, Samples& bus) {
    HeldNoise noise(seed, kit.noiseHold);
    StateVariableFilter band;
    band.setCutoff(6000, 0.4);
    addHit(start, 0.09, gain, bus, [&](double t) {
        const double swell = t < 0.02 ? t / 0.02 : std::exp(-(t - 0.02) / 0.02);
        return band.bandPass(noise.next()) * swell;
    });
}

void tom(const DrumKit& kit, double start, double gain, Samples& bus) {
    double phase = 0;
    addHit(start, 0.6, gain, bus, [&](double t) {
        const double f = kit.tomHz * (1.0 + 0.5 * std::exp(-t / 0.04));
        phase += f / sampleRate;
        return std::sin(twoPi * phase) * std::exp(-t / 0.18);
    });
}

void crash(const DrumKit& kit, double start, double gain, std::uint64_t seed, Samples& bus) {
    HeldNoise noise(seed, kit.noiseHold);
    StateVariableFilter high;
    high.setCutoff(4500, 0.2);
    addHit(start, kit.crashDecaySeconds * 4, gain, bus, [&](double t) {
        return high.highPass(noise.next()) * std::exp(-t / kit.crashDecaySeconds);
    });
}

} // namespace

void renderDrum(Drum drum, const DrumKit& kit, double startSeconds, double velocity,
                std::uint64_t seed, Samples& bus) {
    const double gain = velocity * kit.level;
    switch (drum) {
    case Drum::kick:
        return kick(kit, startSeconds, gain * 0.9, bus);
    case Drum::snare:
        return snare(kit, startSeconds, gain * 0.55, seed, bus);
    case Drum::clap:
        return clap(kit, startSeconds, gain * 0.45, seed, bus);
    case Drum::closedHat:
        return hat(kit, startSeconds, gain * 0.22, kit.hatDecaySeconds, seed, bus);
    case Drum::openHat:
        return hat(kit, startSeconds, gain * 0.18, kit.openHatDecaySeconds, seed, bus);
    case Drum::rim:
        return rim(startSeconds, gain * 0.25, bus);
    case Drum::shaker:
        return shaker(kit, startSeconds, gain * 0.2, seed, bus);
    case Drum::tom:
        return tom(kit, startSeconds, gain * 0.6, bus);
    case Drum::crash:
        return crash(kit, startSeconds, gain * 0.2, seed, bus);
    }
}
