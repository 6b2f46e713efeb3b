#pragma once

#include <cstdint>
#include <vector>

// SplitMix64: tiny, fast and fully specified, so a seed gives the same music on every
// compiler and standard library (std::uniform_*_distribution makes no such promise).
class SeededRandom {
public:
    explicit SeededRandom(std::uint64_t seed) : state(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1), from the top 53 bits.
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

    // Uniform in [-1, 1).
    double bipolar() { return unit() * 2.0 - 1.0; }

    // Uniform integer in [low, high], both included.
    int between(int low, int high) {
        const auto span = static_cast<std::uint64_t>(high - low + 1);
        return low + static_cast<int>(next() % span);
    }

    bool chance(double probability) { return unit() < probability; }

private:
    std::uint64_t state;
};

// One of the choices, drawn uniformly.
template <typename T> const T& pickOne(SeededRandom& random, const std::vector<T>& choices) {
    return choices[random.between(0, int(choices.size()) - 1)];
}
