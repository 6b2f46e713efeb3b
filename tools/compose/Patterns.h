#pragma once

#include "ArtistStyle.h"
#include "SeededRandom.h"

#include <functional>
#include <string>

// Working with the one-character-a-sixteenth patterns of ArtistStyle.h.

// Calls play(step, lengthInSteps, symbol) for every note a pattern starts in the given bar.
// Throws std::invalid_argument if the pattern is not whole bars.
void forEachPatternNote(const std::string& pattern, int bar,
                        const std::function<void(int, int, char)>& play);

// Whether a pattern symbol starts a note (not '.' or '-').
bool isOnset(char symbol);

// The distinct note symbols of a pattern, in order of first use.
std::string symbolsOf(const std::string& pattern);

// Velocity of a drum symbol: 'X' accent, 'x' normal, 'o' ghost.
double drumVelocity(char symbol);

// One groove made this track's own: two bars long, the kick line moved about, ghost notes
// in or out, the hats playing a figure of their own (when newFigure). The backbeat and the
// first kick of each bar stay where the style has them, so the artist is still heard.
Groove varyGroove(const Groove& base, SeededRandom& random, double amount, bool newFigure);

// A bass or chord pattern made this track's own, two bars long: `changes` notes removed,
// moved, changed or added from vocabulary (the pattern's own symbols if empty); each bar's
// downbeat stays. Walking lines ('W') are left as they are.
std::string varyPart(const std::string& pattern, SeededRandom& random, int changes,
                     std::string vocabulary);
