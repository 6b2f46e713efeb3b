/*
 * Plans a track's form by trial: it draws many random section lists, adds up their bars, converts
 * these to seconds at the given tempo and keeps the closest fit. All candidates draw from the
 * caller's one random stream, so an extra draw in one changes the later candidates and whatever
 * the caller draws next.
 */
#include "Form.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

// One track's form: which sections, how long each kind is, and their order. Sections
// come in blocks of verse and chorus with breakdowns and bridges between them; at least
// one breakdown, and an outro and a final held chord at the end.
std::vector<Section> randomForm(const ArtistStyle& style, SeededRandom& random) {
    using K = SectionKind;
    const bool twelveBar = style.sectionBars == 12;
    // Half, full or double the style's length, with doubling held to 16 bars: a style value of 12
    // gives 12, 6 or 16.
    const int introBars =
        pickOne(random, std::vector<int>{style.introBars, std::max(2, style.introBars / 2),
                                         std::min(16, style.introBars * 2)});
    const int verseBars = twelveBar ? pickOne(random, std::vector<int>{12, 12, 24})
                                    : pickOne(random, std::vector<int>{8, 8, 12, 16});
    const int chorusBars = twelveBar ? pickOne(random, std::vector<int>{12, 24})
                                     : pickOne(random, std::vector<int>{8, 8, 16});
    const int bridgeBars = twelveBar ? 12 : pickOne(random, std::vector<int>{4, 8, 8});
    const int breakBars =
        pickOne(random, std::vector<int>{style.breakBars, std::max(2, style.breakBars / 2),
                                         std::min(16, style.breakBars * 2)});
    const int outroBars = pickOne(random, std::vector<int>{4, 4, 8});
    // Lengths are drawn once per form, so all sections of one kind are equally long.
    const auto bars = [&](K kind) {
        switch (kind) {
        case K::intro:
            return introBars;
        case K::verse:
            return verseBars;
        case K::chorus:
            return chorusBars;
        case K::bridge:
            return bridgeBars;
        case K::breakdown:
            return breakBars;
        case K::outro:
            return outroBars;
        case K::ending:
            return 1;
        }
        return 1;
    };

    std::vector<K> kinds = {K::intro};
    const int blocks = random.between(2, 4);
    // Index in kinds where the last block begins, kept for the breakdown that may have to be
    // inserted there. Later sections are appended behind it, so it stays valid.
    std::size_t lastBlockStart = 1;
    for (int block = 0; block < blocks; ++block) {
        const bool last = block == blocks - 1;
        if (last)
            lastBlockStart = kinds.size();
        // The last block sometimes goes straight to its chorus, without a verse.
        if (!(last && block > 0 && random.chance(0.3))) {
            kinds.push_back(K::verse);
            // Only a short verse may be doubled; two of 12 bars or more in a row would hold the
            // chorus back too long.
            if (verseBars <= 8 && random.chance(0.25))
                kinds.push_back(K::verse);
        }
        kinds.push_back(K::chorus);
        if (last && random.chance(0.5))
            kinds.push_back(K::chorus);
        // What follows joins one block to the next, so the last block leaves here and runs into
        // the outro.
        if (last)
            break;
        // A draw of 0 reaches the default and lets the two blocks meet directly.
        switch (random.between(0, 4)) {
        case 1:
        case 2:
            kinds.push_back(K::breakdown);
            break;
        case 3:
            kinds.push_back(K::bridge);
            break;
        case 4:
            if (random.chance(0.5)) {
                kinds.push_back(K::breakdown);
                kinds.push_back(K::bridge);
            } else {
                kinds.push_back(K::bridge);
                kinds.push_back(K::breakdown);
            }
            break;
        default:
            break;
        }
    }
    // If no draw produced a breakdown, one goes in just before the last block. This must happen
    // before the bars are counted, so that its length is part of the fit.
    if (std::find(kinds.begin(), kinds.end(), K::breakdown) == kinds.end())
        kinds.insert(kinds.begin() + std::ptrdiff_t(lastBlockStart), K::breakdown);
    kinds.push_back(K::outro);
    kinds.push_back(K::ending);

    std::vector<Section> form;
    for (K kind : kinds)
        form.push_back({kind, bars(kind)});
    return form;
}

int formBars(const std::vector<Section>& form) {
    int bars = 0;
    for (const Section& section : form)
        bars += section.bars;
    return bars;
}

} // namespace

std::vector<Section> planForm(const ArtistStyle& style, SeededRandom& random, double tempo,
                              double targetSeconds) {
    // Four beats to a bar: at tempo 120 a bar lasts 240 / 120 = 2 seconds.
    const double barSeconds = 240.0 / tempo;
    std::vector<Section> best;
    double bestDistance = 1e9;
    for (int candidate = 0; candidate < 48; ++candidate) {
        std::vector<Section> form = randomForm(style, random);
        const double seconds = formBars(form) * barSeconds;
        const double distance = std::abs(seconds - targetSeconds);
        // The 70 to 200 second limits hold whatever the target: with a target of 60 the result
        // still lasts at least 70. The strict comparison keeps the earlier of two equally close
        // forms.
        if (seconds >= 70.0 && seconds <= 200.0 && distance < bestDistance) {
            best = std::move(form);
            bestDistance = distance;
        }
    }
    if (best.empty())
        throw std::runtime_error("no form of this style comes near " +
                                 std::to_string(targetSeconds) + " s");
    return best;
}
