/*
 * Builds one-bar melodic cells on a grid of sixteen steps and turns them into score notes.
 * composeMotif draws a cell at random, varyMotif and answerMotif derive relatives from copies, and
 * playMotif or playCadence append the result to a lead part. Contours stay relative until playing,
 * when the chord and register of the bar fix their pitches. Both players take a note's length from
 * the step of its successor, so a motif must stay sorted by step.
 */
#include "Melody.h"

#include <algorithm>
#include <cstdlib>

Motif composeMotif(SeededRandom& random, double density, double syncopation) {
    Motif motif;
    int contour = 0;
    for (int eighth = 0; eighth < 8; ++eighth) {
        const double chance = eighth == 0 ? 0.85 : density;
        if (!random.chance(chance))
            continue;
        int step = eighth * 2;
        if (eighth > 0 && random.chance(syncopation))
            step -= 1;
        // An early note can meet the second half of a sixteenth pair: with 4 and 5 taken, the
        // eighth at 6 pulled to 5 is dropped, so steps keep rising.
        if (!motif.empty() && step <= motif.back().step)
            continue;
        if (!motif.empty()) {
            // Mostly steps, sometimes a repeated note or a leap.
            static constexpr int moves[] = {-1, -1, -1, 1, 1, 1, -2, 2, 0, 3, -3, 4};
            contour = std::clamp(contour + moves[random.between(0, 11)], -3, 6);
        }
        motif.push_back({step, contour});
        // Busy styles get sixteenth pairs.
        if (density > 0.6 && step % 2 == 0 && random.chance(density - 0.5)) {
            contour = std::clamp(contour + (random.chance(0.5) ? 1 : -1), -3, 6);
            motif.push_back({step + 1, contour});
        }
    }
    // A cell needs at least three notes to be heard as a figure.
    static constexpr int fallbackSteps[] = {0, 6, 10, 12};
    // While notes are still missing, at most two of these four steps can be taken, so even an
    // empty motif reaches three.
    for (int step : fallbackSteps) {
        if (motif.size() >= 3)
            break;
        if (std::none_of(motif.begin(), motif.end(),
                         [&](const MotifNote& note) { return note.step == step; }))
            motif.push_back({step, random.between(-1, 2)});
    }
    // Fallback notes were appended behind later ones.
    std::sort(motif.begin(), motif.end(),
              [](const MotifNote& a, const MotifNote& b) { return a.step < b.step; });
    return motif;
}

Motif varyMotif(const Motif& motif, SeededRandom& random) {
    Motif varied = motif;
    const int bends = random.between(1, 2);
    for (int i = 0; i < bends; ++i) {
        MotifNote& note = varied[random.between(0, int(varied.size()) - 1)];
        note.contour += random.chance(0.5) ? 1 : -1;
    }
    // The draw starts at index 1, so the opening note stays, and at least three notes remain.
    if (varied.size() > 3 && random.chance(0.3))
        varied.erase(varied.begin() + random.between(1, int(varied.size()) - 1));
    if (random.chance(0.4)) {
        for (std::size_t i = 0; i + 1 < varied.size(); ++i) {
            const MotifNote& a = varied[i];
            const MotifNote& b = varied[i + 1];
            // Step 4 at contour 1 and step 8 at contour 3 gain a passing note at step 6, contour
            // 2.
            if (b.step - a.step >= 2 && std::abs(b.contour - a.contour) == 2) {
                varied.insert(varied.begin() + i + 1,
                              {a.step + (b.step - a.step) / 2, (a.contour + b.contour) / 2});
                // The insertion may reallocate and leave a and b dangling, so the search must end
                // here.
                break;
            }
        }
    }
    return varied;
}

// With a shift of -1, contours 0, 2, 1 become -1, 1, 0; the last then drops to -2, one below the
// first.
Motif answerMotif(const Motif& motif, int shift) {
    Motif answer = motif;
    for (MotifNote& note : answer)
        note.contour += shift;
    // Answers end lower than they start, which is what makes them sound like answers.
    if (answer.size() > 1)
        answer.back().contour = std::min(answer.back().contour, answer.front().contour - 1);
    return answer;
}

namespace {

// Moves by octaves to keep the pitch class: in 60 to 84, 86 becomes 74. The range must span at
// least twelve pitches to hold every class.
int foldIntoRange(int pitch, int lowest, int highest) {
    while (pitch > highest)
        pitch -= 12;
    while (pitch < lowest)
        pitch += 12;
    return pitch;
}

// The scale degree whose pitch lies nearest the given pitch.
int nearestDegree(const Scale& scale, int tonic, int pitch) {
    int best = 0;
    int bestDistance = 1000;
    for (int degree = -30; degree <= 40; ++degree) {
        const int distance = std::abs(tonic + degreeOffset(scale, degree) - pitch);
        if (distance < bestDistance) {
            best = degree;
            bestDistance = distance;
        }
    }
    return best;
}

int anchorDegree(const MelodyBar& bar) {
    // Composed contours reach 6 up but only 3 down, so the anchor is sought a little under the
    // centre: at 70 for 60 to 84.
    const int middle = (bar.lowest + bar.highest) / 2 - 2;
    const int root = nearestPitchOfClasses(middle, bar.tonic, {bar.chordClasses.front()});
    return nearestDegree(*bar.scale, bar.tonic, root);
}

int motifPitch(const MelodyBar& bar, int anchor, const MotifNote& note, bool onChord) {
    int pitch = bar.tonic + degreeOffset(*bar.scale, anchor + note.contour);
    if (onChord)
        pitch = nearestPitchOfClasses(pitch, bar.tonic, bar.chordClasses);
    return foldIntoRange(pitch, bar.lowest, bar.highest);
}

void addNote(std::vector<ScoreNote>& lead, const MelodyBar& bar, int step, int length, int pitch,
             double accent) {
    lead.push_back({double(bar.firstStep + step), std::max(0.5, length * bar.legato), double(pitch),
                    bar.velocity * accent});
}

double accentOf(int step) {
    return step == 0 ? 1.0 : step == 8 ? 0.92 : step % 4 == 0 ? 0.85 : 0.75;
}

} // namespace

void playMotif(const Motif& motif, const MelodyBar& bar, std::vector<ScoreNote>& lead) {
    const int anchor = anchorDegree(bar);
    for (std::size_t i = 0; i < motif.size(); ++i) {
        const MotifNote& note = motif[i];
        const int next = i + 1 < motif.size() ? motif[i + 1].step : 16;
        // The cap leaves a rest before a distant successor or the bar's end: a last note at step 8
        // sounds for 6 steps, not 8.
        const int length = std::min(next - note.step, 6);
        const bool strong = note.step == 0 || note.step == 8 || length >= 4;
        addNote(lead, bar, note.step, length, motifPitch(bar, anchor, note, strong),
                accentOf(note.step));
    }
}

void playCadence(const Motif& motif, const MelodyBar& bar, bool onRoot,
                 std::vector<ScoreNote>& lead) {
    const int anchor = anchorDegree(bar);
    // Gives the landing a pitch to start from when no note begins before step 6.
    int lastPitch = motifPitch(bar, anchor, motif.front(), true);
    // Notes at 6 and 7 are left out, and lengths stop at step 8 so nothing overlaps the landing.
    // With notes at 4 and 6, the first lasts two steps and a short breath follows.
    for (std::size_t i = 0; i < motif.size() && motif[i].step < 6; ++i) {
        const MotifNote& note = motif[i];
        const int next = i + 1 < motif.size() ? std::min(motif[i + 1].step, 8) : 8;
        lastPitch = motifPitch(bar, anchor, note, note.step == 0);
        addNote(lead, bar, note.step, std::max(1, next - note.step), lastPitch,
                accentOf(note.step));
    }
    const std::vector<int> target =
        onRoot ? std::vector<int>{bar.chordClasses.front()} : bar.chordClasses;
    const int landing =
        foldIntoRange(nearestPitchOfClasses(lastPitch, bar.tonic, target), bar.lowest, bar.highest);
    addNote(lead, bar, 8, 8, landing, 0.95);
}
