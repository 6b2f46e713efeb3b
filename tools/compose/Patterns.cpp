#include "Patterns.h"

#include <cmath>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

// The pattern repeated (or cut) to `bars` whole bars.
std::string toBars(const std::string& pattern, int bars) {
    if (pattern.empty())
        return pattern;
    std::string out;
    while (out.size() < std::size_t(bars) * 16)
        out += pattern;
    return out.substr(0, std::size_t(bars) * 16);
}

void removeNoteAt(std::string& pattern, std::size_t at) {
    pattern[at] = '.';
    for (std::size_t i = at + 1; i < pattern.size() && pattern[i] == '-'; ++i)
        pattern[i] = '.';
}

// The pattern with a few notes removed, moved, changed or added, drawn from `vocabulary`.
// Steps for which keep() holds are never touched (a bar's downbeat, the backbeat).
std::string varyPattern(std::string pattern, SeededRandom& random, int changes,
                        const std::string& vocabulary,
                        const std::function<bool(std::size_t, char)>& keep) {
    if (pattern.empty() || vocabulary.empty())
        return pattern;
    for (int change = 0; change < changes; ++change) {
        std::size_t at = 0;
        bool found = false;
        for (int attempt = 0; attempt < 24 && !found; ++attempt) {
            at = std::size_t(random.between(0, int(pattern.size()) - 1));
            // New notes favour the eighths.
            if (!isOnset(pattern[at]) && at % 2 == 1 && random.chance(0.5))
                --at;
            found = !keep(at, pattern[at]);
        }
        if (!found)
            continue;
        const char symbol = pattern[at];
        if (!isOnset(symbol)) {
            pattern[at] = pickOne(random, std::vector<char>(vocabulary.begin(), vocabulary.end()));
            continue;
        }
        switch (random.between(0, 2)) {
        case 0:
            removeNoteAt(pattern, at);
            break;
        case 1: {
            const int by = pickOne(random, std::vector<int>{-2, -1, 1, 2});
            const long to = long(at) + by;
            if (to < 0 || to >= long(pattern.size()) || pattern[std::size_t(to)] != '.' ||
                keep(std::size_t(to), '.'))
                break;
            removeNoteAt(pattern, at);
            pattern[std::size_t(to)] = symbol;
            break;
        }
        default:
            pattern[at] = pickOne(random, std::vector<char>(vocabulary.begin(), vocabulary.end()));
            break;
        }
    }
    return pattern;
}

bool isBackbeat(Drum drum) {
    return drum == Drum::snare || drum == Drum::clap;
}

bool isTimekeeper(Drum drum) {
    return drum == Drum::closedHat || drum == Drum::shaker || drum == Drum::ride;
}

// Figures a hat or shaker may keep time with, one bar each.
const std::vector<std::string>& timeFigures() {
    static const std::vector<std::string> figures = {
        "x.x.x.x.x.x.x.x.", "xoxoxoxoxoxoxoxo", "x.xxx.xxx.xxx.xx", "..x...x...x...x.",
        "x.xox.xox.xox.xo", "xxx.xxx.xxx.xxx.", "x..xx..xx..xx..x", "X.x.X.x.X.x.X.x.",
    };
    return figures;
}

} // namespace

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

bool isOnset(char symbol) {
    return symbol != '.' && symbol != '-';
}

std::string symbolsOf(const std::string& pattern) {
    std::string symbols;
    for (char symbol : pattern)
        if (isOnset(symbol) && symbols.find(symbol) == std::string::npos)
            symbols += symbol;
    return symbols;
}

double drumVelocity(char symbol) {
    return symbol == 'X' ? 1.0 : symbol == 'o' ? 0.35 : 0.72;
}

// One groove made this track's own: two bars long, the kick line moved about, ghost notes
// in or out, the hats playing a figure of their own. The backbeat and the first kick of
// each bar stay where the style has them, so the artist is still heard.
Groove varyGroove(const Groove& base, SeededRandom& random, double amount, bool newFigure) {
    Groove groove;
    for (const DrumLine& line : base) {
        std::string steps = toBars(line.steps, 2);
        const auto keep = [&](std::size_t at, char symbol) {
            if (line.drum == Drum::kick)
                return at % 16 == 0;
            if (isBackbeat(line.drum))
                return symbol == 'X';
            return false;
        };
        int changes = 0;
        std::string vocabulary = symbolsOf(steps);
        if (line.drum == Drum::kick) {
            changes = 1 + int(std::lround(random.between(1, 3) * amount));
            vocabulary = "xx";
        } else if (isBackbeat(line.drum)) {
            changes = int(std::lround(random.between(0, 3) * amount));
            vocabulary = "o";
        } else if (isTimekeeper(line.drum) && newFigure && random.chance(0.6)) {
            const std::string& figure = pickOne(random, timeFigures());
            steps = toBars(figure, 2);
            changes = random.between(0, 2);
        } else {
            changes = int(std::lround(random.between(0, 2) * amount));
        }
        if (vocabulary.empty())
            vocabulary = "x";
        groove.push_back({line.drum, varyPattern(steps, random, changes, vocabulary, keep)});
    }
    return groove;
}

// A bass or chord pattern made this track's own, two bars long.
std::string varyPart(const std::string& pattern, SeededRandom& random, int changes,
                     std::string vocabulary) {
    if (pattern.empty() || pattern.find('W') != std::string::npos)
        return pattern;
    const std::string symbols = symbolsOf(pattern);
    if (vocabulary.empty())
        vocabulary = symbols;
    return varyPattern(toBars(pattern, 2), random, changes, vocabulary,
                       [](std::size_t at, char) { return at % 16 == 0; });
}
