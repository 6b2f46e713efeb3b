#include "Arranger.h"

#include "Melody.h"
#include "SeededRandom.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

enum class SectionKind { intro, verse, chorus, bridge, breakdown, outro, ending };

struct Section {
    SectionKind kind;
    int bars;
};

int barsOf(const ArtistStyle& style, SectionKind kind) {
    switch (kind) {
    case SectionKind::intro:
        return style.introBars;
    case SectionKind::breakdown:
        return style.breakBars;
    case SectionKind::outro:
        return std::max(4, style.sectionBars / 2);
    case SectionKind::ending:
        return 1;
    default:
        return style.sectionBars;
    }
}

// Candidate forms from short to long; the one that comes nearest the wanted length wins.
std::vector<Section> planForm(const ArtistStyle& style, double tempo, double targetSeconds) {
    using K = SectionKind;
    const std::vector<std::vector<K>> forms = {
        {K::intro, K::verse, K::chorus, K::breakdown, K::chorus, K::outro, K::ending},
        {K::intro, K::verse, K::chorus, K::breakdown, K::bridge, K::chorus, K::outro, K::ending},
        {K::intro, K::verse, K::chorus, K::verse, K::chorus, K::breakdown, K::chorus, K::outro,
         K::ending},
        {K::intro, K::verse, K::chorus, K::verse, K::chorus, K::breakdown, K::bridge, K::chorus,
         K::outro, K::ending},
        {K::intro, K::verse, K::chorus, K::verse, K::chorus, K::breakdown, K::bridge, K::chorus,
         K::chorus, K::outro, K::ending},
        {K::intro, K::verse, K::verse, K::chorus, K::verse, K::chorus, K::breakdown, K::bridge,
         K::chorus, K::chorus, K::outro, K::ending},
        {K::intro, K::verse, K::chorus, K::verse, K::chorus, K::bridge, K::breakdown, K::verse,
         K::chorus, K::bridge, K::chorus, K::outro, K::ending},
    };
    const double barSeconds = 240.0 / tempo;
    std::vector<Section> best;
    double bestDistance = 1e9;
    for (const auto& form : forms) {
        std::vector<Section> sections;
        int bars = 0;
        for (K kind : form) {
            sections.push_back({kind, barsOf(style, kind)});
            bars += sections.back().bars;
        }
        const double seconds = bars * barSeconds;
        const double distance = std::abs(seconds - targetSeconds);
        if (seconds >= 64.0 && distance < bestDistance) {
            best = sections;
            bestDistance = distance;
        }
    }
    return best;
}

// Calls play(step, lengthInSteps, symbol) for every note a pattern starts in the given bar.
void forEachPatternNote(const std::string& pattern, int bar,
                        const std::function<void(int, int, char)>& play) {
    if (pattern.empty())
        return;
    if (pattern.size() % 16 != 0)
        throw std::invalid_argument("pattern \"" + pattern + "\" is not whole bars of 16 steps");
    const int bars = int(pattern.size()) / 16;
    const std::string_view slice = std::string_view(pattern).substr((bar % bars) * 16, 16);
    for (int step = 0; step < 16; ++step) {
        const char symbol = slice[step];
        if (symbol == '.' || symbol == '-')
            continue;
        int length = 1;
        while (step + length < 16 && slice[step + length] == '-')
            ++length;
        play(step, length, symbol);
    }
}

double drumVelocity(char symbol) {
    return symbol == 'X' ? 1.0 : symbol == 'o' ? 0.35 : 0.72;
}

class TrackArranger {
public:
    TrackArranger(const ArtistStyle& style, std::uint64_t seed) : style(style), random(seed) {}

    Score arrange(double targetSeconds) {
        score.tempo =
            std::round(style.tempoLow + random.unit() * (style.tempoHigh - style.tempoLow));
        score.swing = style.swing;
        score.swingEighths = style.swingEighths;
        tonic = random.between(style.tonicLow, style.tonicHigh);
        verseProgression = pick(style.verseProgressions);
        chorusProgression = pick(style.chorusProgressions);
        bridgeProgression = pick(style.bridgeProgressions);
        verseMotif = composeMotif(random, style.leadDensity, style.leadSyncopation);
        chorusMotif =
            composeMotif(random, std::min(0.9, style.leadDensity + 0.1), style.leadSyncopation);
        bridgeMotif = composeMotif(random, style.leadDensity * 0.6, style.leadSyncopation * 0.5);
        answerShift = random.between(-2, 2);

        const std::vector<Section> form = planForm(style, score.tempo, targetSeconds);
        int bar = 0;
        for (std::size_t i = 0; i < form.size(); ++i) {
            const bool beforeChorus =
                i + 1 < form.size() && form[i + 1].kind == SectionKind::chorus;
            const bool afterBreak = i > 0 && form[i - 1].kind == SectionKind::breakdown;
            arrangeSection(form[i], bar, beforeChorus, afterBreak);
            bar += form[i].bars;
            ++passes[int(form[i].kind)];
        }
        score.bars = bar;
        return score;
    }

private:
    const std::vector<int>& pick(const std::vector<std::vector<int>>& choices) {
        return choices[random.between(0, int(choices.size()) - 1)];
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

    void arrangeSection(const Section& section, int firstBar, bool beforeChorus, bool afterBreak) {
        const int pass = passes[int(section.kind)];
        const std::vector<int>& progression = progressionOf(section.kind);
        for (int i = 0; i < section.bars; ++i) {
            const int bar = firstBar + i;
            const int degree =
                section.kind == SectionKind::ending ? 0 : progression[i % progression.size()];
            const int nextDegree =
                section.kind == SectionKind::ending ? 0 : progression[(i + 1) % progression.size()];
            const bool lastBar = i == section.bars - 1;
            const bool secondHalf = i >= section.bars / 2;
            BarPlan plan{section.kind, bar, i, degree, nextDegree, pass};
            plan.energy = energyOf(section.kind);
            arrangeDrums(plan, lastBar, secondHalf, beforeChorus, afterBreak && i == 0);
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
    };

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

    void addGroove(const Groove& groove, const BarPlan& plan) {
        for (const DrumLine& line : groove)
            forEachPatternNote(line.steps, plan.bar, [&](int step, int, char symbol) {
                score.drums.push_back(
                    {double(plan.bar * 16 + step), line.drum, drumVelocity(symbol) * plan.energy});
            });
    }

    void arrangeDrums(const BarPlan& plan, bool lastBar, bool secondHalf, bool beforeChorus,
                      bool firstAfterBreak) {
        const double downbeat = plan.bar * 16.0;
        if (plan.kind == SectionKind::ending) {
            score.drums.push_back({downbeat, Drum::kick, 1.0});
            score.drums.push_back({downbeat, Drum::crash, 1.0});
            return;
        }
        const bool fill = lastBar && (plan.kind == SectionKind::intro || beforeChorus ||
                                      plan.kind == SectionKind::breakdown);
        if (fill)
            addGroove(style.fillDrums, plan);
        else if (plan.kind == SectionKind::chorus)
            addGroove(style.chorusDrums, plan);
        else if (plan.kind == SectionKind::breakdown ||
                 (plan.kind == SectionKind::intro && !secondHalf))
            addGroove(style.breakDrums, plan);
        else
            addGroove(style.verseDrums, plan);
        const bool sectionStart = plan.index == 0 && (plan.kind == SectionKind::chorus ||
                                                      plan.kind == SectionKind::bridge);
        if (sectionStart || firstAfterBreak)
            score.drums.push_back({downbeat, Drum::crash, 0.9});
    }

    void arrangeBass(const BarPlan& plan, bool secondHalf) {
        std::string pattern = style.verseBass;
        if (plan.kind == SectionKind::chorus)
            pattern = style.chorusBass;
        else if (plan.kind == SectionKind::breakdown ||
                 (plan.kind == SectionKind::intro && !secondHalf))
            return;
        else if (plan.kind == SectionKind::ending)
            pattern = "R---------------";
        const std::vector<int> chord = chordClasses(plan.degree);
        const int root = nearestPitchOfClasses(tonic, tonic, {chord.front()});
        const int nextRoot =
            nearestPitchOfClasses(tonic, tonic, {chordClasses(plan.nextDegree).front()});
        const int third =
            chord.size() > 2 ? nearestPitchOfClasses(root + 4, tonic, {chord[1]}) : root + 7;
        const int fifth = root + 7;
        forEachPatternNote(pattern, plan.bar, [&](int step, int length, char symbol) {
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
            case 'W': {
                const int beat = step / 4;
                pitch = beat == 0   ? root
                        : beat == 1 ? third
                        : beat == 2 ? fifth
                                    : nextRoot + (nextRoot > fifth ? -1 : 1);
                break;
            }
            default:
                break;
            }
            const double accent = step == 0 ? 1.0 : step % 4 == 0 ? 0.85 : 0.75;
            score.bass.push_back(
                {double(plan.bar * 16 + step), length * 0.92, double(pitch), accent * plan.energy});
        });
    }

    void arrangeChords(const BarPlan& plan, bool secondHalf) {
        std::string pattern = style.verseChords;
        if (plan.kind == SectionKind::chorus)
            pattern = style.chorusChords;
        else if (plan.kind == SectionKind::breakdown ||
                 (plan.kind == SectionKind::intro && !secondHalf))
            pattern = style.breakChords;
        else if (plan.kind == SectionKind::ending)
            pattern = "C---------------";
        const std::vector<int> voicing =
            voiceChord(chordClasses(plan.degree), tonic, style.chordLowest);
        std::size_t nextTone = 0;
        forEachPatternNote(pattern, plan.bar, [&](int step, int length, char symbol) {
            const double at = plan.bar * 16.0 + step;
            const double velocity = (symbol == 'c' ? 0.6 : 0.85) * plan.energy;
            if (symbol == 'A') {
                score.chords.push_back(
                    {at, length * 0.95, double(voicing[nextTone++ % voicing.size()]), velocity});
                return;
            }
            for (int pitch : voicing)
                score.chords.push_back({at, length * 0.95, double(pitch), velocity});
        });
    }

    void arrangeArpeggio(const BarPlan& plan, bool secondHalf) {
        const bool plays = plan.kind == SectionKind::chorus || plan.kind == SectionKind::bridge ||
                           plan.kind == SectionKind::breakdown ||
                           (plan.kind == SectionKind::verse && plan.pass > 0) ||
                           (plan.kind == SectionKind::intro && secondHalf);
        if (!plays)
            return;
        std::vector<int> tones =
            voiceChord(chordClasses(plan.degree), tonic, style.chordLowest + 12);
        const std::size_t count = tones.size();
        for (std::size_t i = 0; i < count; ++i)
            tones.push_back(tones[i] + 12);
        std::size_t next = 0;
        forEachPatternNote(style.arpeggio, plan.bar, [&](int step, int length, char) {
            score.arp.push_back({plan.bar * 16.0 + step, length * 0.8,
                                 double(tones[next++ % tones.size()]), 0.8 * plan.energy});
        });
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
        SeededRandom variation(std::uint64_t(plan.bar) * 7919u + 17u);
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
            return playPhraseBar(verseMotif, plan, 0, sectionBars);
        case SectionKind::chorus:
            return playPhraseBar(chorusMotif, plan, 3, sectionBars);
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
            score.lead.push_back({plan.bar * 16.0, 14.0, double(home), 0.85});
            return;
        }
        }
    }

    const ArtistStyle& style;
    SeededRandom random;
    Score score;
    int tonic = 48;
    std::vector<int> verseProgression, chorusProgression, bridgeProgression;
    Motif verseMotif, chorusMotif, bridgeMotif;
    int answerShift = 0;
    int passes[7] = {};
};

} // namespace

Score arrangeTrack(const ArtistStyle& style, std::uint64_t seed, double targetSeconds) {
    return TrackArranger(style, seed).arrange(targetSeconds);
}

double scoreSeconds(const Score& score) {
    return score.bars * 240.0 / score.tempo;
}
