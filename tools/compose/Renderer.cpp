#include "Renderer.h"

#include "Arranger.h"
#include "Effects.h"
#include "Filter.h"
#include "Mixing.h"
#include "SeededRandom.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <utility>
#include <vector>

namespace {

// Time of a position in sixteenths, with the style's swing applied to the off-beats.
class Clock {
public:
    explicit Clock(const Score& score)
        : stepSeconds(15.0 / score.tempo), swing(score.swing), eighths(score.swingEighths) {}

    double seconds(double step) const {
        const double whole = std::floor(step);
        const double fraction = step - whole;
        return (whole + swingOffset(long(whole)) + fraction) * stepSeconds;
    }

private:
    double swingOffset(long step) const {
        const long inBeat = step % 4;
        if (eighths)
            return swing * (inBeat == 2 ? 2.0 / 3.0 : inBeat == 0 ? 0.0 : 1.0 / 3.0);
        return step % 2 == 1 ? swing / 3.0 : 0.0;
    }

    double stepSeconds;
    double swing;
    bool eighths;
};

// Players are never exactly on the grid; a few milliseconds either way, the same every run.
void renderPart(const std::vector<ScoreNote>& notes, const Instrument& instrument,
                const Clock& clock, SeededRandom& random, Samples& bus) {
    for (const ScoreNote& note : notes) {
        const double start = clock.seconds(note.step);
        ToneEvent tone;
        tone.startSeconds = std::max(0.0, start + random.bipolar() * 0.004);
        tone.gateSeconds = clock.seconds(note.step + note.lengthSteps) - start;
        tone.pitch = note.pitch;
        tone.velocity = note.velocity * (1.0 + random.bipolar() * 0.06);
        const std::uint64_t noteSeed = random.next();
        if (tone.startSeconds < double(bus.size()) / sampleRate)
            renderTone(instrument, tone, noteSeed, bus);
    }
}

// The kick goes to a bus of its own: the desk treats it apart from the other drums.
void renderDrums(const std::vector<ScoreHit>& hits, const DrumKit& kit, const Clock& clock,
                 SeededRandom& random, Samples& kicks, Samples& bus) {
    for (const ScoreHit& hit : hits) {
        const double start = std::max(0.0, clock.seconds(hit.step) + random.bipolar() * 0.002);
        const double velocity = hit.velocity * (1.0 + random.bipolar() * 0.05);
        const std::uint64_t hitSeed = random.next();
        if (start < double(bus.size()) / sampleRate)
            renderDrum(hit.drum, kit, start, velocity, hitSeed,
                       hit.drum == Drum::kick ? kicks : bus, hit.tune);
    }
}

void addScaled(Samples& into, const Samples& from, double gain) {
    for (std::size_t i = 0; i < into.size(); ++i)
        into[i] += float(from[i] * gain);
}

// A gentle roll-off (12 dB an octave) of a whole part: how dark the artist's sound is.
void rollOff(Samples& part, double cutoffHz) {
    if (cutoffHz <= 0)
        return;
    StateVariableFilter filter;
    filter.setCutoff(cutoffHz, 0.05);
    for (float& sample : part)
        sample = float(filter.lowPass(sample));
}

// The chords, arpeggio and bass duck under each kick and swell back before the next beat:
// the breathing of a dance mix. The dip comes in over 6 ms, so it never clicks.
void pump(const Score& score, const Clock& clock, double depth,
          std::initializer_list<Samples*> parts) {
    if (depth <= 0)
        return;
    std::vector<double> kicks;
    for (const ScoreHit& hit : score.drums)
        if (hit.drum == Drum::kick)
            kicks.push_back(clock.seconds(hit.step));
    std::sort(kicks.begin(), kicks.end());
    const std::size_t length = (*parts.begin())->size();
    std::size_t next = 0;
    double last = -1e9;
    for (std::size_t i = 0; i < length; ++i) {
        const double t = double(i) / sampleRate;
        while (next < kicks.size() && kicks[next] <= t)
            last = kicks[next++];
        const double since = t - last;
        const double dip = since < 0.006 ? 0.5 - 0.5 * std::cos(std::numbers::pi * since / 0.006)
                                         : std::exp(-(since - 0.006) / 0.13);
        const double gain = 1.0 - depth * dip;
        for (Samples* part : parts)
            (*part)[i] *= float(gain);
    }
}

} // namespace

Samples renderScore(const Score& score, const ArtistStyle& style, std::uint64_t seed,
                    double maxSeconds) {
    // The final chord rings out and the room dies away after the last bar.
    const double seconds = std::min(maxSeconds, scoreSeconds(score) + 3.5);
    const auto length = static_cast<std::size_t>(seconds * sampleRate);
    const Clock clock(score);
    SeededRandom random(seed);

    Stems stems{Samples(length), Samples(length), Samples(length), Samples(length),
                Samples(length), Samples(length), Samples(length)};
    renderPart(score.bass, score.bassSound, clock, random, stems.bass);
    renderPart(score.chords, style.chords, clock, random, stems.chords);
    renderPart(score.lead, style.lead, clock, random, stems.lead);
    renderPart(score.arp, style.arp, clock, random, stems.arp);
    renderDrums(score.drums, score.kit, clock, random, stems.kick, stems.drums);
    rollOff(stems.drums, style.drumToneHz);
    rollOff(stems.kick, style.drumToneHz);
    pump(score, clock, style.pumpDepth, {&stems.chords, &stems.arp, &stems.bass});

    Samples send(length);
    addScaled(send, stems.chords, 0.5);
    addScaled(send, stems.lead, 0.4);
    addScaled(send, stems.arp, 0.5);
    addScaled(send, stems.drums, 0.12);
    const Samples room = roomReverb(send, 0.6);
    const Samples repeats = echo(stems.lead, style.echoBeats * 60.0 / score.tempo, 0.35);
    addScaled(stems.returns, room, style.reverbSend);
    addScaled(stems.returns, repeats, style.echoSend);

    MixBalance balance = style.balance;
    balance.toneHz = style.mixToneHz;
    balance.hiss = style.hiss;
    Samples mix = mixStems(std::move(stems), balance, seed ^ 0x4155u);

    DcBlocker blocker;
    for (float& sample : mix)
        sample = float(blocker.process(sample));
    // A short fade on the last second, in case the room is still sounding when the file ends.
    const std::size_t fade = std::min<std::size_t>(length, sampleRate);
    for (std::size_t i = 0; i < fade; ++i) {
        const double x = double(i) / double(fade);
        mix[length - 1 - i] *= float(0.5 - 0.5 * std::cos(std::numbers::pi * x));
    }
    return mix;
}
