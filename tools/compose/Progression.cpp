/*
 * Derives a track's chord progression from one of the style's. A random pick is copied, then bars
 * are overwritten with degrees from a vocabulary, either fixed for blues or gathered from the
 * style. All draws come from the caller's generator in a fixed order, so adding or reordering one
 * changes whatever is drawn later.
 */
#include "Progression.h"

#include <algorithm>

namespace {

// Every scale degree the style's progressions use: what a track may substitute with.
std::vector<int> degreeVocabulary(const ArtistStyle& style) {
    std::vector<int> degrees;
    for (const auto* set :
         {&style.verseProgressions, &style.chorusProgressions, &style.bridgeProgressions})
        for (const auto& progression : *set)
            for (int degree : progression)
                if (std::find(degrees.begin(), degrees.end(), degree) == degrees.end())
                    degrees.push_back(degree);
    // Picks are made by index, so sorting keeps them independent of the order in which
    // progressions are listed.
    std::sort(degrees.begin(), degrees.end());
    return degrees;
}

} // namespace

std::vector<int> ownProgression(const std::vector<std::vector<int>>& choices,
                                const ArtistStyle& style, SeededRandom& random,
                                bool keepFirstChord) {
    std::vector<int> progression = pickOne(random, choices);
    const bool blues = style.chordKind == ChordKind::dominantSeventh;
    const std::vector<int> vocabulary = blues ? std::vector<int>{0, 3, 4} : degreeVocabulary(style);
    const auto substitute = [&](std::vector<int>& chords, int firstBar, int lastBar) {
        // A one-chord progression whose first chord is kept gives the range 1 to 0, which has no
        // bar to change.
        if (lastBar < firstBar)
            return;
        const int bar = random.between(firstBar, lastBar);
        const int previous = chords[std::size_t(bar)];
        // Eight tries at most, so a vocabulary holding only the present degree cannot loop for
        // ever.
        for (int attempt = 0; attempt < 8 && chords[std::size_t(bar)] == previous; ++attempt)
            chords[std::size_t(bar)] = pickOne(random, vocabulary);
    };
    const int size = int(progression.size());
    if (blues) {
        // A quick change to IV in bar 2, or a different turnaround.
        const int bar = pickOne(random, std::vector<int>{1, 9, 11});
        progression[std::size_t(bar)] = pickOne(random, vocabulary);
        return progression;
    }
    const int changes = random.between(1, 2);
    for (int i = 0; i < changes; ++i)
        substitute(progression, keepFirstChord ? 1 : 0, size - 1);
    if (size == 4 && random.chance(0.45)) {
        // The answer copies the already altered bars and redraws only its second or third, so both
        // halves open and close alike.
        std::vector<int> answer = progression;
        substitute(answer, 1, 2);
        progression.insert(progression.end(), answer.begin(), answer.end());
    }
    return progression;
}
