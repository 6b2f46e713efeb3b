/*
 * Turns scale degrees into semitone offsets, folds these into pitch classes and places the classes
 * at real pitches. Classes are relative to the tonic, so the same tonic must be passed when they
 * are placed or searched for.
 */
#include "Harmony.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Rounds down for a positive b, where plain division rounds toward zero: floorDiv(-1, 7) is -((1 +
// 6) / 7) = -1.
int floorDiv(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

int pitchClass(int semitones) {
    return ((semitones % 12) + 12) % 12;
}

} // namespace

int degreeOffset(const Scale& scale, int degree) {
    const int size = int(scale.size());
    const int octave = floorDiv(degree, size);
    // In a seven-note scale, degree -1 gives octave -1 and index 6, the top note an octave down.
    // The scale must not be empty.
    return scale[degree - octave * size] + 12 * octave;
}

std::vector<int> chordPitchClasses(const Scale& scale, int degree, ChordKind kind) {
    const int root = degreeOffset(scale, degree);
    switch (kind) {
    case ChordKind::power:
        return {pitchClass(root), pitchClass(root + 7)};
    case ChordKind::dominantSeventh:
        return {pitchClass(root), pitchClass(root + 4), pitchClass(root + 7),
                pitchClass(root + 10)};
    case ChordKind::triad:
    case ChordKind::seventh:
        break;
    }
    std::vector<int> classes;
    const int tones = kind == ChordKind::seventh ? 4 : 3;
    for (int i = 0; i < tones; ++i)
        classes.push_back(pitchClass(degreeOffset(scale, degree + 2 * i)));
    return classes;
}

std::vector<int> voiceChord(const std::vector<int>& pitchClasses, int tonic, int lowest) {
    std::vector<int> pitches;
    for (int pc : pitchClasses) {
        int pitch = tonic + pc;
        // Octave shifts bring each tone into lowest … lowest + 11: with tonic 60, class 7 and
        // lowest 48, 67 becomes 55.
        while (pitch < lowest)
            pitch += 12;
        while (pitch >= lowest + 12)
            pitch -= 12;
        pitches.push_back(pitch);
    }
    std::sort(pitches.begin(), pitches.end());
    return pitches;
}

int nearestPitchOfClasses(int pitch, int tonic, const std::vector<int>& classes) {
    int best = pitch;
    int bestDistance = 100;
    // Six semitones each way reach all twelve classes. On a tie the lower pitch wins, as it is
    // tried first; with no classes the pitch comes back unchanged.
    for (int candidate = pitch - 6; candidate <= pitch + 6; ++candidate)
        if (std::find(classes.begin(), classes.end(), pitchClass(candidate - tonic)) !=
                classes.end() &&
            std::abs(candidate - pitch) < bestDistance) {
            best = candidate;
            bestDistance = std::abs(candidate - pitch);
        }
    return best;
}
