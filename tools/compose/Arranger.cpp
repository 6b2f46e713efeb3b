#include "Arranger.h"

#include "Form.h"
#include "Melody.h"
#include "Patterns.h"
#include "Progression.h"
#include "SeededRandom.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

// How a quiet passage (the intro's first half, a break) is played: the band thinned out, the
// chords, a bass and something on top always there (so the artist still sounds like itself),
// but each in a rhythm of its own. Each track of an artist takes its own for its intro and
// another for its breaks, so that no two of them go quiet the same way: with the band thinned
// out, what is left is what is heard.
struct QuietPalette {
    const char* chordRhythm; // nullptr: the style's break chords
    const char* bassRhythm;
    bool groove;   // the style's break groove on top; otherwise a ticking hat
    bool arpeggio; // the arpeggio over it all
};

constexpr QuietPalette quietPalettes[] = {
    {nullptr, "R---....R---....", true, false},
    {"A.A.A.A.A.A.A.A.", "R.....R.....R...", false, false},
    {"C-------C-------", "R...R...R...R...", true, true},
    {"C---....C---....", "R---....5---....", false, false},
    {nullptr, "R.......R.......", false, true},
    {"C...C...C...C...", "R.R.....R.R.....", true, false},
    {"C-----C-----C---", "R-..R-..R-..R-..", false, true},
    {nullptr, "R.......5...R...", true, false},
    {"A.A.A.A.A.A.A.A.", "R---5---R---5---", true, true},
    {"C-------C-------", "R.......5.......", false, false},
};
constexpr std::size_t quietPaletteCount = std::size(quietPalettes);

// The last bar: a held chord under a crash, two chords, a chord over a ticking hat, the lead
// and a rising arpeggio with no drums, or a short stab under which the lead rings on alone.
constexpr int endingCount = 5;

class TrackArranger {
public:
    TrackArranger(const ArtistStyle& style, std::uint64_t seed) : style(style), random(seed) {}

    Score arrange(double targetSeconds, TrackPlace place) {
        // The artist's tracks share its tempo range out between them, from one end to the
        // other in an order of their own, so no two of them run at the same tempo.
        const double tempoShare = spread(place, 0x7E3B0u, true);
        score.tempo = std::round(style.tempoLow + tempoShare * (style.tempoHigh - style.tempoLow));
        score.swing = style.swing;
        score.swingEighths = style.swingEighths;
        // Keys are shared out the same way: each track of the artist in a key of its own
        // while the range has keys enough.
        std::vector<int> keys;
        for (int key = style.tonicLow; key <= style.tonicHigh; ++key)
            keys.push_back(key);
        SeededRandom keyOrder(artistSeed(0x4B3Eu));
        for (int i = int(keys.size()) - 1; i > 0; --i)
            std::swap(keys[std::size_t(i)], keys[std::size_t(keyOrder.between(0, i))]);
        tonic = keys[std::size_t(std::max(0, place.index)) % keys.size()];
        melodySalt = random.next();
        verseProgression = ownProgression(style.verseProgressions, style, random, true);
        chorusProgression = ownProgression(style.chorusProgressions, style, random, false);
        bridgeProgression = ownProgression(style.bridgeProgressions, style, random, false);
        verseMotif = composeMotif(random, style.leadDensity, style.leadSyncopation);
        chorusMotif =
            composeMotif(random, std::min(0.9, style.leadDensity + 0.1), style.leadSyncopation);
        bridgeMotif = composeMotif(random, style.leadDensity * 0.6, style.leadSyncopation * 0.5);
        answerShift = random.between(-2, 2);
        composeBacking(place);

        const std::vector<Section> form = planForm(style, random, score.tempo, targetSeconds);
        int bar = 0;
        for (std::size_t i = 0; i < form.size(); ++i) {
            const SectionKind next = i + 1 < form.size() ? form[i + 1].kind : SectionKind::ending;
            const SectionKind previous = i > 0 ? form[i - 1].kind : SectionKind::intro;
            arrangeSection(form[i], bar, next, previous);
            bar += form[i].bars;
            ++passes[int(form[i].kind)];
        }
        score.bars = bar;
        return score;
    }

private:
    // A seed the same for every track of the artist, different for each use (salt).
    std::uint64_t artistSeed(std::uint64_t salt) const {
        return salt * 0x9E3779B97F4A7C15ull + std::uint64_t(style.tempoLow * 1000) * 31u +
               std::uint64_t(style.tonicLow);
    }

    // The artist's tracks each get a different share of 0 … 1 (ends included, or the
    // middles of equal parts), in an order fixed per use: where each track sits among its
    // artist's tracks on one dimension of its sound.
    double spread(TrackPlace place, std::uint64_t salt, bool ends) const {
        const int count = std::max(1, place.tracksOfArtist);
        const int slot = slotOf(place, salt);
        if (count == 1)
            return 0.5;
        return ends ? double(slot) / (count - 1) : (slot + 0.5) / count;
    }

    // The track's place (0 … tracks − 1) among its artist's tracks in an order fixed per use:
    // no two tracks of an artist get the same slot.
    int slotOf(TrackPlace place, std::uint64_t salt) const {
        const int count = std::max(1, place.tracksOfArtist);
        std::vector<int> order(std::size_t(count), 0);
        for (int i = 0; i < count; ++i)
            order[std::size_t(i)] = i;
        SeededRandom shuffle(artistSeed(salt));
        for (int i = count - 1; i > 0; --i)
            std::swap(order[std::size_t(i)], order[std::size_t(shuffle.between(0, i))]);
        return order[std::size_t(std::clamp(place.index, 0, count - 1))];
    }

    // The track's own kit tuning, grooves and bass and chord patterns, each drawn from the
    // style's and moved by this track's seed.
    void composeBacking(TrackPlace place) {
        DrumKit& kit = score.kit;
        kit = style.kit;
        const auto nudge = [&](double& value, double spread) {
            value *= 1.0 + random.bipolar() * spread;
        };
        // Where the weight of kick and bass sits differs from track to track of an artist
        // by design, not by chance: the low end is what makes a backing sound like another.
        const double kickShare = spread(place, 0x6B1Cu, false);
        const double bassShare = spread(place, 0xBA55u, false);
        const double levelShare = spread(place, 0x1E7Eu, false);
        nudge(kit.kickStartHz, 0.12);
        kit.kickEndHz = tunedKick(kit.kickEndHz * (0.82 + 0.36 * kickShare));
        nudge(kit.kickDecaySeconds, 0.2);
        nudge(kit.snareToneHz, 0.12);
        nudge(kit.snareDecaySeconds, 0.2);
        nudge(kit.snareBrightHz, 0.15);
        nudge(kit.hatHighPassHz, 0.1);
        nudge(kit.hatDecaySeconds, 0.25);
        nudge(kit.openHatDecaySeconds, 0.2);
        nudge(kit.tomHz, 0.12);
        nudge(kit.crashDecaySeconds, 0.2);
        nudge(kit.kickClickHz, 0.15);
        nudge(kit.snareBodySeconds, 0.2);
        nudge(kit.hatMetalHz, 0.08);
        nudge(kit.cymbalMetalHz, 0.08);

        // The bass's filter and note shape: where its weight sits, how it speaks.
        Instrument& bass = score.bassSound;
        bass = style.bass;
        if (bass.cutoffHz < nyquist || bass.cutoffEnvelopeHz > 0) {
            bass.cutoffHz *= 0.7 + 0.65 * bassShare;
            bass.cutoffEnvelopeHz *= 0.65 + 0.7 * bassShare;
            bass.resonance = std::clamp(bass.resonance + random.bipolar() * 0.15, 0.05, 0.7);
        }
        bass.level *= 0.85 + 0.3 * levelShare;
        nudge(bass.amplitude.decaySeconds, 0.35);
        bass.amplitude.sustainLevel =
            std::clamp(bass.amplitude.sustainLevel * (1.0 + random.bipolar() * 0.35), 0.2, 1.0);

        verseDrums = varyGroove(style.verseDrums, random, 1.0, true);
        laterVerseDrums = varyGroove(verseDrums, random, 0.5, false);
        chorusDrums = varyGroove(style.chorusDrums, random, 1.0, true);
        if (random.chance(0.3))
            swapTimekeeper(chorusDrums, Drum::ride);
        bridgeDrums = varyGroove(random.chance(0.5) ? style.verseDrums : style.chorusDrums, random,
                                 1.5, true);
        if (random.chance(0.5))
            swapTimekeeper(bridgeDrums, Drum::ride);
        breakDrums = varyGroove(style.breakDrums, random, 0.7, true);
        fillsOnToms = false;
        for (const DrumLine& line : style.fillDrums)
            fillsOnToms = fillsOnToms || line.drum == Drum::tom;
        fillsOnToms = fillsOnToms ? !random.chance(0.2) : random.chance(0.35);
        fillDensity = 0.55 + 0.4 * random.unit();
        // Drawn apart from the rest, so that the form drawn after them stays as it was.
        SeededRandom apart(melodySalt ^ 0xA11E5u);
        extraPart = apart.chance(0.5) ? Drum::shaker : Drum::rim;
        hasRide = apart.chance(0.6);
        // Each track of the artist opens, breaks and ends in a way of its own: quiet passages
        // and last bars are where tracks of one band sound most alike.
        const int quietSlot = slotOf(place, 0x9D1E7u);
        introPalette = quietPalettes[std::size_t(quietSlot) % quietPaletteCount];
        breakPalette = quietPalettes[std::size_t(quietSlot + 5) % quietPaletteCount];
        ending = slotOf(place, 0xE4D5u) % endingCount;
        laterChorusDrums = varyGroove(chorusDrums, apart, 0.6, false);
        laterBridgeDrums = varyGroove(bridgeDrums, apart, 0.6, false);
        if (style.laterGrooveChange > 0) {
            laterVerseDrums = varyGroove(laterVerseDrums, apart, style.laterGrooveChange, true);
            laterChorusDrums = varyGroove(laterChorusDrums, apart, style.laterGrooveChange, true);
            laterBridgeDrums = varyGroove(laterBridgeDrums, apart, style.laterGrooveChange, true);
        }

        std::string bassVocabulary = symbolsOf(style.verseBass + style.chorusBass);
        // Busy lines get more changes, so that a sixteenth-note sequence is not the
        // artist's sequence with one note moved.
        const auto changesFor = [&](const std::string& line) {
            const auto notes = std::count_if(line.begin(), line.end(), isOnset);
            return random.between(2, 4) + int(notes / 4);
        };
        verseBass = varyPart(style.verseBass, random, changesFor(style.verseBass), bassVocabulary);
        chorusBass =
            varyPart(style.chorusBass, random, changesFor(style.chorusBass), bassVocabulary);
        bridgeBass = varyPart(random.chance(0.5) ? verseBass : chorusBass, random,
                              random.between(1, 3), bassVocabulary);
        approachChance = random.unit() * 0.7;
        walkShapes[0] = random.between(0, 3);
        walkShapes[1] = random.between(0, 3);
        verseChords = varyPart(style.verseChords, random, random.between(0, 2), "");
        chorusChords = varyPart(style.chorusChords, random, random.between(0, 2), "");
        arpeggio = varyPart(style.arpeggio, random, random.between(0, 3), "");
    }

    // The kick's body settles on the track's root or fifth, whichever lies nearer the pitch
    // the kit would have it at: a boom between two notes fights the bass.
    double tunedKick(double hz) const {
        double best = hz, distance = 1e9;
        for (int pitch = tonic - 36; pitch <= tonic; ++pitch) {
            const int inKey = ((pitch - tonic) % 12 + 12) % 12;
            const double there = pitchToHz(pitch);
            if ((inKey == 0 || inKey == 7) && std::abs(std::log(there / hz)) < distance) {
                best = there;
                distance = std::abs(std::log(there / hz));
            }
        }
        return best;
    }

    static void swapTimekeeper(Groove& groove, Drum to) {
        for (DrumLine& line : groove)
            if (line.drum == Drum::closedHat) {
                line.drum = to;
                // A ride speaks on the quarters and the odd eighth, not every sixteenth.
                for (std::size_t i = 0; i < line.steps.size(); ++i)
                    if (i % 2 == 1)
                        line.steps[i] = '.';
                return;
            }
    }

    std::vector<int> chordClasses(int degree) const {
        return chordPitchClasses(style.harmonyScale, degree, style.chordKind);
    }

    const std::vector<int>& progressionOf(SectionKind kind) const {
        switch (kind) {
        case SectionKind::chorus:
        case SectionKind::breakdown:
            return chorusProgression;
        case SectionKind::bridge:
            return bridgeProgression;
        default:
            return verseProgression;
        }
    }

    void arrangeSection(const Section& section, int firstBar, SectionKind next,
                        SectionKind previous) {
        const int pass = passes[int(section.kind)];
        const std::vector<int>& progression = progressionOf(section.kind);
        for (int i = 0; i < section.bars; ++i) {
            const int bar = firstBar + i;
            const int degree =
                section.kind == SectionKind::ending ? 0 : progression[i % progression.size()];
            const bool lastBar = i == section.bars - 1;
            const int nextDegree = section.kind == SectionKind::ending ? 0
                                   : lastBar                           ? progressionOf(next).front()
                                             : progression[(i + 1) % progression.size()];
            const bool secondHalf = i >= section.bars / 2;
            // The outro is heard as a later pass of the verse.
            const int heardPass =
                section.kind == SectionKind::outro ? passes[int(SectionKind::verse)] : pass;
            BarPlan plan{section.kind, bar, i, degree, nextDegree, heardPass};
            plan.energy = energyOf(section.kind);
            plan.phrase = i / 4;
            arrangeDrums(plan, lastBar, secondHalf, next, i == 0 ? previous : section.kind);
            arrangeBass(plan, secondHalf);
            arrangeChords(plan, secondHalf);
            arrangeArpeggio(plan, secondHalf);
            arrangeLead(plan, section.bars);
        }
    }

    struct BarPlan {
        SectionKind kind;
        int bar;
        int index; // bar within its section
        int degree;
        int nextDegree;
        int pass; // how many sections of this kind came before
        double energy = 1.0;
        int phrase = 0; // the four-bar phrase within its section
    };

    // Every four-bar phrase after a section's first, and every later pass of a section, plays
    // its material differently. Each way of varying it (voicing, timekeeper, an added part,
    // bass, arpeggio) turns through its `kinds` at its own pace over the passes, so that a
    // later pass is not an earlier phrase again: 0 is the section's first phrase as first heard.
    static int turn(const BarPlan& plan, int kinds, int perPass) {
        return (plan.phrase + perPass * plan.pass) % kinds;
    }

    const QuietPalette* quietPaletteOf(const BarPlan& plan, bool secondHalf) const {
        if (plan.kind == SectionKind::breakdown)
            return &breakPalette;
        if (plan.kind == SectionKind::intro && !secondHalf)
            return &introPalette;
        return nullptr;
    }

    static double energyOf(SectionKind kind) {
        switch (kind) {
        case SectionKind::intro:
            return 0.8;
        case SectionKind::chorus:
            return 1.0;
        case SectionKind::breakdown:
            return 0.7;
        case SectionKind::outro:
            return 0.85;
        default:
            return 0.9;
        }
    }

    // Plays the groove's bar, up to (not including) step `until`.
    void addGroove(const Groove& groove, const BarPlan& plan, int until = 16) {
        for (const DrumLine& line : groove)
            forEachPatternNote(line.steps, plan.bar, [&](int step, int, char symbol) {
                if (step >= until)
                    return;
                const Drum drum = varied(line.drum, step, plan);
                // The first beat of the bar leans in a little; the rest breathe around it.
                const double lean = step == 0 ? 1.05 : step % 4 == 0 ? 1.0 : 0.94;
                score.drums.push_back({double(plan.bar * 16 + step), drum,
                                       drumVelocity(symbol) * plan.energy * lean});
            });
        // A later phrase lifts with an extra part the groove does not have.
        if (turn(plan, 3, 2) == 1 && plan.kind != SectionKind::breakdown)
            for (int step = 2; step < until; step += 4)
                score.drums.push_back(
                    {double(plan.bar * 16 + step), extraPart, 0.55 * plan.energy});
    }

    // The timekeeper of later phrases: the hats open on the last off-beat of the bar in one,
    // move to the ride in another.
    Drum varied(Drum drum, int step, const BarPlan& plan) const {
        if (drum != Drum::closedHat)
            return drum;
        if (turn(plan, 3, 1) == 2 && hasRide)
            return step % 2 == 0 ? Drum::ride : Drum::closedHat;
        if (turn(plan, 2, 1) == 1 && step == 14)
            return Drum::openHat;
        return drum;
    }

    // The last `length` steps of the bar as a fill: a run on the snare or down the toms,
    // growing louder into the next section, with a kick under its first note.
    void addFill(const BarPlan& plan, int length) {
        const int first = 16 - length;
        SeededRandom fill(random.next());
        const double start = plan.bar * 16.0;
        score.drums.push_back({start + first, Drum::kick, 0.8 * plan.energy});
        int notes = 0;
        for (int step = first; step < 16; ++step) {
            const bool onEighth = step % 2 == 0;
            if (step != first && step != 15 && !fill.chance(onEighth ? 1.0 : fillDensity))
                continue;
            const double rise = double(step - first + 1) / double(length);
            const double velocity = (0.55 + 0.45 * rise) * plan.energy * (onEighth ? 1.0 : 0.85);
            if (fillsOnToms && (notes > 0 || length <= 4)) {
                // From the high tom down to the floor tom.
                const double tune = 1.6 - 0.8 * rise;
                score.drums.push_back({start + step, Drum::tom, velocity, tune});
            } else {
                score.drums.push_back({start + step, Drum::snare, velocity});
            }
            ++notes;
        }
    }

    const Groove& grooveOf(const BarPlan& plan, bool secondHalf) const {
        switch (plan.kind) {
        case SectionKind::chorus:
            return plan.pass % 2 == 1 ? laterChorusDrums : chorusDrums;
        case SectionKind::bridge:
            return plan.pass % 2 == 1 ? laterBridgeDrums : bridgeDrums;
        case SectionKind::breakdown:
            return breakPalette.groove ? breakDrums : noDrums;
        case SectionKind::intro:
            return secondHalf ? verseDrums : introPalette.groove ? breakDrums : noDrums;
        case SectionKind::verse:
        case SectionKind::outro:
            return plan.pass > 0 || plan.index >= 8 ? laterVerseDrums : verseDrums;
        default:
            return verseDrums;
        }
    }

    void arrangeDrums(const BarPlan& plan, bool lastBar, bool secondHalf, SectionKind next,
                      SectionKind before) {
        const double downbeat = plan.bar * 16.0;
        if (plan.kind == SectionKind::ending) {
            // Only the plainest ending rings a crash: its tail would end every track alike.
            if (ending == 3)
                return;
            score.drums.push_back({downbeat, Drum::kick, 1.0});
            if (ending == 0)
                score.drums.push_back({downbeat, Drum::crash, 1.0});
            if (ending == 1)
                score.drums.push_back({downbeat + 8, Drum::kick, 0.8});
            if (ending == 2)
                for (int step = 2; step < 16; step += 2)
                    score.drums.push_back({downbeat + step, Drum::closedHat, 0.3 + 0.02 * step});
            return;
        }
        if (const QuietPalette* palette = quietPaletteOf(plan, secondHalf);
            palette && !palette->groove)
            for (int step = 0; step < 16; step += 2)
                score.drums.push_back({downbeat + step, Drum::closedHat, 0.45 * plan.energy});
        const Groove& groove = grooveOf(plan, secondHalf);
        // Into every change of section a fill of a beat, two or the whole bar; at the end of
        // a phrase inside a section now and then a short one.
        int fillLength = 0;
        if (lastBar && next != plan.kind && next != SectionKind::ending)
            fillLength = pickOne(random, std::vector<int>{4, 8, 8, 16});
        else if (plan.index % 4 == 3 && !lastBar && plan.kind != SectionKind::breakdown &&
                 random.chance(0.3))
            fillLength = pickOne(random, std::vector<int>{2, 4});
        if (fillLength > 0 && plan.kind == SectionKind::breakdown && breakDrums.empty())
            fillLength = std::min(fillLength, 8);
        addGroove(groove, plan, 16 - fillLength);
        if (fillLength > 0)
            addFill(plan, fillLength);
        const bool sectionStart = plan.index == 0 && before != plan.kind &&
                                  plan.kind != SectionKind::intro &&
                                  plan.kind != SectionKind::breakdown;
        if (sectionStart)
            score.drums.push_back({downbeat, Drum::crash, 0.9});
    }

    // Beats 2 to 4 of a walking bar, as semitones above the root (third: the chord's third).
    std::vector<int> walkOf(int shape, int third) const {
        switch (shape) {
        case 1:
            return {7, 9};
        case 2:
            return {12, 10};
        case 3:
            return {2, third};
        default:
            return {third, 7};
        }
    }

    void arrangeBass(const BarPlan& plan, bool secondHalf) {
        std::string pattern = verseBass;
        if (plan.kind == SectionKind::chorus)
            pattern = chorusBass;
        else if (plan.kind == SectionKind::bridge)
            pattern = bridgeBass;
        else if (const QuietPalette* palette = quietPaletteOf(plan, secondHalf)) {
            pattern = palette->bassRhythm;
        } else if (plan.kind == SectionKind::ending)
            pattern = ending == 1   ? "R-------5-------"
                      : ending == 4 ? "R---............"
                                    : "R---------------";
        const std::vector<int> chord = chordClasses(plan.degree);
        // Roots stay where a small speaker still plays their second harmonic.
        const auto carried = [](int pitch) { return pitch < bassLowest ? pitch + 12 : pitch; };
        const int root = carried(nearestPitchOfClasses(tonic, tonic, {chord.front()}));
        const int nextRoot =
            carried(nearestPitchOfClasses(tonic, tonic, {chordClasses(plan.nextDegree).front()}));
        const int third =
            chord.size() > 2 ? nearestPitchOfClasses(root + 4, tonic, {chord[1]}) : root + 7;
        const int fifth = root + 7;
        const int approach = nextRoot + (nextRoot > root ? -1 : 1);
        std::string bar =
            pattern.substr(std::size_t((plan.bar % (int(pattern.size()) / 16)) * 16), 16);
        // Into a new chord the line sometimes steps in from a semitone away.
        const bool walking = bar.find('W') != std::string::npos;
        if (!walking && plan.nextDegree != plan.degree && plan.kind != SectionKind::ending &&
            random.chance(approachChance)) {
            for (std::size_t i = 14; i < 16; ++i)
                bar[i] = '.';
            for (std::size_t i = 13; i > 0 && bar[i] == '-'; --i)
                bar[i] = '.';
            bar[14] = 'a';
        }
        const int shape = walkShapes[std::size_t(plan.bar % 3 == 2)];
        const std::vector<int> walk = walkOf(shape, third - root);
        forEachPatternNote(bar, 0, [&](int step, int length, char symbol) {
            int pitch = root;
            switch (symbol) {
            case '5':
                pitch = fifth;
                break;
            case '3':
                pitch = third;
                break;
            case 'O':
                pitch = root + 12;
                break;
            case 'a':
                pitch = approach;
                break;
            case 'W': {
                const int beat = step / 4;
                pitch = beat == 0   ? root
                        : beat == 3 ? nextRoot + (nextRoot > root + walk[1] ? -1 : 1)
                                    : root + walk[std::size_t(beat - 1)];
                break;
            }
            default:
                break;
            }
            // In later phrases the line answers itself an octave up in the bar's second half.
            if (turn(plan, 3, 2) == 2 && step >= 8 && symbol == 'R')
                pitch += 12;
            const double accent = step == 0 ? 1.0 : step % 4 == 0 ? 0.85 : 0.75;
            score.bass.push_back({double(plan.bar * 16 + step) + stepsOf(bassLagSeconds),
                                  length * 0.92, double(pitch), accent * plan.energy});
        });
    }

    void arrangeChords(const BarPlan& plan, bool secondHalf) {
        std::string pattern = verseChords;
        if (plan.kind == SectionKind::chorus)
            pattern = chorusChords;
        else if (const QuietPalette* palette = quietPaletteOf(plan, secondHalf)) {
            pattern = palette->chordRhythm ? palette->chordRhythm : style.breakChords;
        } else if (plan.kind == SectionKind::ending) {
            if (ending == 3)
                return;
            pattern = ending == 1   ? "C-------C-------"
                      : ending == 4 ? "C---............"
                                    : "C---------------";
        }
        // Later phrases voice the chords higher: the lowest tone an octave up, then two.
        std::vector<int> voicing = voiceChord(chordClasses(plan.degree), tonic, style.chordLowest);
        for (int up = 0; up < turn(plan, 3, 1) && voicing.size() > 1; ++up) {
            voicing.push_back(voicing.front() + 12);
            voicing.erase(voicing.begin());
        }
        std::size_t nextTone = 0;
        forEachPatternNote(pattern, plan.bar, [&](int step, int length, char symbol) {
            const double at = plan.bar * 16.0 + step;
            const double velocity = (symbol == 'c' ? 0.6 : 0.85) * plan.energy;
            double held = length * 0.95;
            if (plan.kind == SectionKind::ending && step + length >= 16)
                held += ringSteps();
            if (symbol == 'A') {
                score.chords.push_back(
                    {at, held, double(voicing[nextTone++ % voicing.size()]), velocity});
                return;
            }
            // The chord is rolled, lowest tone first, and its tones let go together.
            double roll = 0;
            for (int pitch : voicing) {
                score.chords.push_back({at + roll, held - roll, double(pitch), velocity});
                roll += stepsOf(rollSeconds);
            }
        });
    }

    void arrangeArpeggio(const BarPlan& plan, bool secondHalf) {
        if (plan.kind == SectionKind::ending) {
            if (ending == 3)
                playRisingChord(plan);
            return;
        }
        const QuietPalette* palette = quietPaletteOf(plan, secondHalf);
        const bool plays = palette ? palette->arpeggio
                                   : plan.kind == SectionKind::chorus ||
                                         plan.kind == SectionKind::bridge ||
                                         (plan.kind == SectionKind::verse && plan.pass > 0) ||
                                         plan.kind == SectionKind::intro;
        // A later phrase drops the arpeggio now and then, or moves it up an octave.
        if (!plays || turn(plan, 4, 3) == 3)
            return;
        const int lift = turn(plan, 4, 3) == 2 ? 12 : 0;
        std::vector<int> tones =
            voiceChord(chordClasses(plan.degree), tonic, style.chordLowest + 12 + lift);
        const std::size_t count = tones.size();
        for (std::size_t i = 0; i < count; ++i)
            tones.push_back(tones[i] + 12);
        std::size_t next = 0;
        forEachPatternNote(arpeggio, plan.bar, [&](int step, int length, char) {
            score.arp.push_back({plan.bar * 16.0 + step, length * 0.8,
                                 double(tones[next++ % tones.size()]), 0.8 * plan.energy});
        });
    }

    // The last notes are held on after the last bar, into the fade: the track ends on its own
    // chord in its own key, not on a room dying away like every other track's.
    double ringSteps() const { return 2.5 * score.tempo / 15.0; }

    // The home chord climbing on the arpeggio's sound, one tone an eighth, each left ringing.
    void playRisingChord(const BarPlan& plan) {
        std::vector<int> tones = voiceChord(chordClasses(0), tonic, style.chordLowest + 12);
        const std::size_t count = tones.size();
        for (std::size_t i = 0; i < count; ++i)
            tones.push_back(tones[i] + 12);
        for (std::size_t i = 0; i < tones.size() && i < 8; ++i) {
            const double step = 2.0 * double(i);
            score.arp.push_back({plan.bar * 16.0 + step, 16.0 - step + ringSteps(),
                                 double(tones[i]), 0.7 - 0.03 * double(i)});
        }
    }

    // Every other phrase of a verse or chorus (turning with the passes) the lead moves an
    // octave: up where the artist's lead has room above it, otherwise down.
    int registerTurn(const BarPlan& plan) const {
        if (turn(plan, 2, 1) == 0)
            return 0;
        return style.leadHighest + 12 <= 96 ? 12 : -12;
    }

    MelodyBar melodyBar(const BarPlan& plan, int lift) const {
        MelodyBar bar;
        bar.firstStep = plan.bar * 16;
        bar.tonic = tonic + 24;
        bar.scale = &style.melodyScale;
        bar.chordClasses = chordClasses(plan.degree);
        bar.lowest = style.leadLowest + lift;
        bar.highest = style.leadHighest + lift;
        bar.velocity = 0.9 * plan.energy;
        bar.legato = style.leadLegato;
        return bar;
    }

    // Four-bar phrases: the motif, its answer, the motif again, a cadence; the second phrase
    // of a section closes on the root. Later passes vary the motif.
    void playPhraseBar(const Motif& motif, const BarPlan& plan, int lift, int sectionBars) {
        SeededRandom variation(melodySalt + std::uint64_t(plan.bar) * 7919u);
        const Motif cell = plan.pass > 0 ? varyMotif(motif, variation) : motif;
        const MelodyBar bar = melodyBar(plan, lift);
        const int inPhrase = plan.index % 4;
        const bool closesSection = plan.index == sectionBars - 1;
        if (inPhrase == 1)
            playMotif(answerMotif(cell, answerShift), bar, score.lead);
        else if (inPhrase == 3 || closesSection)
            playCadence(cell, bar, closesSection || plan.index >= 4, score.lead);
        else
            playMotif(plan.index >= 4 && inPhrase == 2 ? varyMotif(cell, variation) : cell, bar,
                      score.lead);
    }

    void arrangeLead(const BarPlan& plan, int sectionBars) {
        switch (plan.kind) {
        case SectionKind::intro:
            return;
        case SectionKind::verse:
            return playPhraseBar(verseMotif, plan, registerTurn(plan), sectionBars);
        case SectionKind::chorus:
            return playPhraseBar(chorusMotif, plan, 3 + registerTurn(plan), sectionBars);
        case SectionKind::bridge:
            return playPhraseBar(bridgeMotif, plan, -2, sectionBars);
        case SectionKind::breakdown:
            // The chorus's cell alone, every other bar, over the held chords.
            if (plan.index % 2 == 0)
                playMotif(chorusMotif, melodyBar(plan, 3), score.lead);
            return;
        case SectionKind::outro:
            if (plan.index < 2)
                playPhraseBar(verseMotif, plan, 0, sectionBars);
            return;
        case SectionKind::ending: {
            MelodyBar bar = melodyBar(plan, 0);
            const int home = nearestPitchOfClasses((bar.lowest + bar.highest) / 2, tonic, {0});
            score.lead.push_back({plan.bar * 16.0, 14.0 + ringSteps(), double(home), 0.85});
            return;
        }
        }
    }

    double stepsOf(double seconds) const { return seconds * score.tempo / 15.0; }

    static constexpr int bassLowest = 40; // E2, 82 Hz
    // The bass sits a hair behind the kick, and the chords are rolled rather than struck as
    // one: a band's hits do not all land in the same millisecond, so no beat piles every
    // part's attack onto one peak.
    static constexpr double bassLagSeconds = 0.015;
    static constexpr double rollSeconds = 0.012;

    const ArtistStyle& style;
    SeededRandom random;
    Score score;
    int tonic = 48;
    std::vector<int> verseProgression, chorusProgression, bridgeProgression;
    Motif verseMotif, chorusMotif, bridgeMotif;
    int answerShift = 0;
    int passes[7] = {};
    Groove verseDrums, laterVerseDrums, chorusDrums, laterChorusDrums, bridgeDrums,
        laterBridgeDrums, breakDrums, noDrums;
    bool fillsOnToms = false;
    double fillDensity = 0.7;
    Drum extraPart = Drum::shaker; // what later phrases add to the groove
    bool hasRide = false;          // whether later phrases move to the ride
    QuietPalette introPalette = quietPalettes[0], breakPalette = quietPalettes[0];
    int ending = 0; // which of the last bars (see endingCount)
    std::string verseBass, chorusBass, bridgeBass, verseChords, chorusChords, arpeggio;
    double approachChance = 0;
    int walkShapes[2] = {};
    std::uint64_t melodySalt = 0; // the track's own variations of its motifs
};

} // namespace

Score arrangeTrack(const ArtistStyle& style, std::uint64_t seed, double targetSeconds,
                   TrackPlace place) {
    return TrackArranger(style, seed).arrange(targetSeconds, place);
}

double scoreSeconds(const Score& score) {
    return score.bars * 240.0 / score.tempo;
}
