#include "Drums.h"

#include "Filter.h"
#include "SeededRandom.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Every voice is an oscillator or noise source through filters, shaped by an envelope that
// rises within a millisecond or two and then decays exponentially; a hit lasts until its
// envelope is some 60 dB down, so nothing is ever switched off while it is still audible.

namespace {

constexpr double twoPi = 2.0 * std::numbers::pi;

// Time for an exponential decay with time constant tau to fall by 60 dB.
double sixtyDb(double tau) {
    return tau * 6.91;
}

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

// Six detuned square-ish partials at inharmonic ratios: the metal of cymbals and hats.
// Each is a sine through a soft clip rather than a hard square, so it stays below Nyquist
// closely enough not to fold back as a whistle.
class Metal {
public:
    explicit Metal(double baseHz) {
        static constexpr double ratios[6] = {1.0, 1.4471, 1.6170, 1.9265, 2.5028, 2.6637};
        for (int i = 0; i < 6; ++i)
            step[i] = baseHz * ratios[i] / sampleRate;
    }
    double next() {
        double sum = 0;
        for (int i = 0; i < 6; ++i) {
            phase[i] += step[i];
            phase[i] -= std::floor(phase[i]);
            sum += std::tanh(3.0 * std::sin(twoPi * phase[i]));
        }
        return sum / 6.0;
    }

private:
    double step[6] = {};
    double phase[6] = {};
};

// Two-operator FM at an inharmonic ratio, two such pairs a little apart: a clangy metal
// with a denser, less regular spectrum than the six partials. The index is kept low enough
// that the sidebands that matter stay under Nyquist.
class FmMetal {
public:
    explicit FmMetal(double carrierHz) {
        for (int i = 0; i < 2; ++i) {
            const double hz = carrierHz * (i == 0 ? 1.0 : 1.513);
            carrier[i] = hz / sampleRate;
            modulator[i] = hz * 1.4142 / sampleRate;
            index[i] = std::clamp((nyquist * 0.9 / hz - 1.0) / (1.4142 * 2.0), 0.5, 4.0);
        }
    }
    double next() {
        double sum = 0;
        for (int i = 0; i < 2; ++i) {
            phaseC[i] += carrier[i];
            phaseM[i] += modulator[i];
            phaseC[i] -= std::floor(phaseC[i]);
            phaseM[i] -= std::floor(phaseM[i]);
            sum += std::sin(twoPi * phaseC[i] + index[i] * std::sin(twoPi * phaseM[i]));
        }
        return sum * 0.5;
    }

private:
    double carrier[2] = {}, modulator[2] = {}, index[2] = {};
    double phaseC[2] = {}, phaseM[2] = {};
};

// Attack of `rise` seconds (raised cosine), then whatever decay the voice applies.
double attack(double t, double rise) {
    if (t >= rise)
        return 1.0;
    return 0.5 - 0.5 * std::cos(std::numbers::pi * t / rise);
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
        // By the end the envelope is some 60 dB down; the last 10 ms take it the rest of
        // the way so that no step remains.
        const double end = std::min(1.0, (lengthSeconds - t) / 0.01);
        const double sample = voice(t) * end * gain;
        if (at >= 0)
            bus[at] += float(sample);
    }
}

void kick(const DrumKit& kit, double start, double velocity, double gain, std::uint64_t seed,
          Samples& bus) {
    HeldNoise noise(seed, 1);
    StateVariableFilter clickFilter;
    clickFilter.setCutoff(kit.kickClickHz, 0.3);
    double phase = 0;
    // Harder hits start higher and drop faster, as a harder beater does.
    const double startHz = kit.kickStartHz * (0.85 + 0.2 * velocity);
    const double drop = 0.022 + 0.012 * (1.0 - std::min(1.0, velocity));
    const double decay = kit.kickDecaySeconds;
    addHit(start, sixtyDb(decay), gain, bus, [&](double t) {
        const double f = kit.kickEndHz + (startHz - kit.kickEndHz) * std::exp(-t / drop);
        phase += f / sampleRate;
        // A short hold before the decay gives the body its weight;
        // the octave above it fades sooner, as a skin's upper mode does.
        const double hold = std::max(0.0, t - 0.01);
        const double body =
            std::sin(twoPi * phase) * std::exp(-hold / decay) +
            kit.kickHarmonic * std::sin(2.0 * twoPi * phase) * std::exp(-hold / (0.7 * decay));
        const double click = kit.kickClick * velocity * clickFilter.bandPass(noise.next()) * 2.0 *
                             std::exp(-t / 0.003);
        return std::tanh(kit.kickDrive * (body + click)) / std::tanh(kit.kickDrive) *
               attack(t, 0.0008);
    });
}

void snare(const DrumKit& kit, double start, double velocity, double gain, std::uint64_t seed,
           Samples& bus) {
    HeldNoise noise(seed, kit.noiseHold);
    StateVariableFilter high, band;
    high.setCutoff(1200, 0.1);
    band.setCutoff(kit.snareBrightHz * (0.8 + 0.3 * velocity), kit.snareRing);
    // The wires ring a little longer on a harder hit.
    const double wires = kit.snareDecaySeconds * (0.7 + 0.35 * velocity);
    const double bodyHz = kit.snareToneHz;
    // What hisses above the wires' band: little for a dark snare, more for a bright one.
    const double sizzle = 0.45 * std::clamp(kit.snareBrightHz / 5000.0, 0.2, 1.4);
    double phase1 = 0, phase2 = 0;
    addHit(start, std::max(sixtyDb(wires), sixtyDb(kit.snareBodySeconds)) + 0.02, gain, bus,
           [&](double t) {
               // The shell: two modes, struck a little sharp and settling.
               const double bend = 1.0 + 0.12 * std::exp(-t / 0.012);
               phase1 += bodyHz * bend / sampleRate;
               phase2 += bodyHz * kit.snareModeRatio * bend / sampleRate;
               const double body =
                   std::sin(twoPi * phase1) * std::exp(-t / kit.snareBodySeconds) +
                   0.45 * std::sin(twoPi * phase2) * std::exp(-t / (0.62 * kit.snareBodySeconds));
               const double n = noise.next();
               const auto bright = band.process(high.highPass(n));
               // A sharp crack over the first few milliseconds, then the rattle of the wires.
               const double rattle = (0.8 * bright.bandPass + sizzle * bright.highPass) *
                                     (0.55 * std::exp(-t / 0.006) + std::exp(-t / wires));
               return ((1.0 - kit.snareNoise) * 1.3 * body + kit.snareNoise * 1.5 * rattle) *
                      attack(t, 0.0007);
           });
}

void clap(const DrumKit& kit, double start, double velocity, double gain, std::uint64_t seed,
          Samples& bus) {
    HeldNoise noise(seed, kit.noiseHold);
    StateVariableFilter band;
    band.setCutoff(1100 + 500 * velocity, 0.45);
    const double room = 0.1 + 0.04 * velocity;
    addHit(start, sixtyDb(room) + 0.03, gain, bus, [&](double t) {
        // Three quick slaps and a short room after them.
        double envelope = attack(t, 0.0008) * std::exp(-t / room) * 0.55;
        for (double slap : {0.0, 0.010, 0.021})
            if (t >= slap)
                envelope += attack(t - slap, 0.0006) * std::exp(-(t - slap) / 0.0055);
        return band.bandPass(noise.next()) * envelope * 1.8;
    });
}

void hat(const DrumKit& kit, double start, double velocity, double gain, double decay,
         std::uint64_t seed, Samples& bus) {
    HeldNoise noise(seed, kit.noiseHold);
    Metal partials(kit.hatMetalHz);
    FmMetal clang(kit.hatMetalHz * 2.0);
    StateVariableFilter high, presence;
    high.setCutoff(kit.hatHighPassHz * (0.85 + 0.2 * velocity), 0.25);
    presence.setCutoff(std::min(10000.0, kit.hatHighPassHz * 1.3), 0.5);
    const double tau = decay * (0.8 + 0.3 * velocity);
    // The air above the hat's band: a dark hat keeps little of it, a bright one all.
    const double air = 0.6 * std::clamp((kit.hatHighPassHz - 4000.0) / 4000.0, 0.1, 1.0);
    addHit(start, sixtyDb(tau) + 0.005, gain, bus, [&](double t) {
        double metal = 0;
        if (kit.hatMetal == HatMetal::partials)
            metal = partials.next();
        else if (kit.hatMetal == HatMetal::fm)
            metal = clang.next();
        const double share = kit.hatMetal == HatMetal::noise ? 0.0 : kit.hatMetalShare;
        const double source = 1.3 * ((1.0 - share) * noise.next() + share * metal);
        const auto shaped = presence.process(high.highPass(source));
        return (shaped.bandPass * 0.8 + shaped.highPass * air) * attack(t, 0.0005) *
               std::exp(-t / tau);
    });
}

void rim(double start, double velocity, double gain, Samples& bus) {
    const double tau = 0.01 + 0.004 * velocity;
    addHit(start, sixtyDb(tau), gain, bus, [&](double t) {
        return (std::sin(twoPi * 1650 * t) + 0.6 * std::sin(twoPi * 2900 * t) +
                0.25 * std::sin(twoPi * 480 * t)) *
               attack(t, 0.0004) * std::exp(-t / tau);
    });
}

void shaker(const DrumKit& kit, double start, double velocity, double gain, std::uint64_t seed,
            Samples& bus) {
    HeldNoise noise(seed, kit.noiseHold);
    StateVariableFilter band;
    band.setCutoff(5500 + 1500 * velocity, 0.45);
    const double swellSeconds = 0.018;
    addHit(start, swellSeconds + sixtyDb(0.022), gain, bus, [&](double t) {
        const double swell =
            t < swellSeconds ? attack(t, swellSeconds) : std::exp(-(t - swellSeconds) / 0.022);
        return band.bandPass(noise.next()) * swell;
    });
}

void tom(const DrumKit& kit, double start, double velocity, double gain, double tune,
         std::uint64_t seed, Samples& bus) {
    HeldNoise noise(seed, 1);
    StateVariableFilter skin;
    const double hz = kit.tomHz * tune;
    skin.setCutoff(hz * 6, 0.2);
    double phase = 0;
    const double decay = 0.16 + 0.05 * velocity;
    addHit(start, sixtyDb(decay), gain, bus, [&](double t) {
        const double f = hz * (1.0 + 0.45 * std::exp(-t / 0.035));
        phase += f / sampleRate;
        const double body = std::sin(twoPi * phase) * std::exp(-t / decay);
        const double stick = 0.3 * skin.bandPass(noise.next()) * std::exp(-t / 0.01);
        return (body + stick) * attack(t, 0.0008);
    });
}

// Crash and ride: metal and noise through a high-pass, and a low-pass that closes as the
// cymbal rings out, so the wash darkens as it fades instead of hissing at one colour.
void cymbal(const DrumKit& kit, double start, double velocity, double gain, double decay,
            double metalHz, double metalShare, double highPassHz, std::uint64_t seed,
            Samples& bus) {
    HeldNoise noise(seed, kit.noiseHold);
    Metal metal(metalHz);
    StateVariableFilter high, low;
    high.setCutoff(highPassHz, 0.15);
    const double tau = decay * (0.75 + 0.35 * velocity);
    const double length = sixtyDb(tau);
    long sample = 0;
    addHit(start, length, gain, bus, [&](double t) {
        if (sample++ % 32 == 0) {
            const double closing = std::exp(-t / (tau * 0.6));
            low.setCutoff(kit.cymbalBrightHz * (0.3 + (0.55 + 0.15 * velocity) * closing), 0.1);
        }
        const double source = (1.0 - metalShare) * noise.next() + metalShare * metal.next();
        const double shaped = low.lowPass(high.highPass(source));
        // A bright splash over the first 40 ms, then the long ring.
        const double envelope = 0.6 * std::exp(-t / 0.04) + std::exp(-t / tau);
        return shaped * envelope * attack(t, 0.0015);
    });
}

} // namespace

void renderDrum(Drum drum, const DrumKit& kit, double startSeconds, double velocity,
                std::uint64_t seed, Samples& bus, double tune) {
    velocity = std::clamp(velocity, 0.0, 1.2);
    // Loudness follows velocity a little faster than linearly, as a struck drum does.
    const double gain = std::pow(velocity, 1.3) * kit.level;
    switch (drum) {
    case Drum::kick:
        return kick(kit, startSeconds, velocity, gain * 0.9, seed, bus);
    case Drum::snare:
        return snare(kit, startSeconds, velocity, gain * 0.55, seed, bus);
    case Drum::clap:
        return clap(kit, startSeconds, velocity, gain * 0.45, seed, bus);
    case Drum::closedHat:
        return hat(kit, startSeconds, velocity, gain * 0.24, kit.hatDecaySeconds, seed, bus);
    case Drum::openHat:
        return hat(kit, startSeconds, velocity, gain * 0.19, kit.openHatDecaySeconds, seed, bus);
    case Drum::rim:
        return rim(startSeconds, velocity, gain * 0.25, bus);
    case Drum::shaker:
        return shaker(kit, startSeconds, velocity, gain * 0.2, seed, bus);
    case Drum::tom:
        return tom(kit, startSeconds, velocity, gain * 0.6, tune, seed, bus);
    case Drum::crash:
        return cymbal(kit, startSeconds, velocity, gain * 0.2, kit.crashDecaySeconds / 2.0,
                      kit.cymbalMetalHz, 0.45, 3000, seed, bus);
    case Drum::ride:
        return cymbal(kit, startSeconds, velocity, gain * 0.13, kit.crashDecaySeconds / 3.0,
                      kit.cymbalMetalHz * 1.75, 0.7, 2200, seed, bus);
    }
}
