#include "TruePeak.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr int factor = 8;
constexpr int tapsPerPhase = 32; // sample periods the interpolation looks across
constexpr int half = tapsPerPhase / 2;

double besselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// phase p (1 … factor − 1) interpolates at n + p/factor from x[n − half + 1 … n + half].
struct Polyphase {
    std::array<std::array<double, tapsPerPhase>, factor> taps{};
    double largestGain = 1; // largest sum of |tap| over the phases: bounds |y| by max |x|

    Polyphase() {
        const double beta = 8.0;
        const double cutoff = 0.97; // of the input's Nyquist frequency
        for (int p = 0; p < factor; ++p) {
            double sum = 0, absolute = 0;
            for (int k = 0; k < tapsPerPhase; ++k) {
                // Distance in input samples from the interpolated point to tap k.
                const double t = double(k - half + 1) - double(p) / factor;
                const double x = std::numbers::pi * cutoff * t;
                const double sinc = t == 0 ? 1.0 : std::sin(x) / x;
                const double r = t / (half + 0.5);
                const double window =
                    std::abs(r) >= 1 ? 0 : besselI0(beta * std::sqrt(1 - r * r)) / besselI0(beta);
                taps[p][k] = sinc * window;
                sum += taps[p][k];
            }
            for (double& tap : taps[p]) {
                tap /= sum; // unity gain at DC for every phase
                absolute += std::abs(tap);
            }
            largestGain = std::max(largestGain, absolute);
        }
    }
};

const Polyphase& polyphase() {
    static const Polyphase filter;
    return filter;
}

} // namespace

double oversampledPeak(const Samples& samples) {
    const Polyphase& filter = polyphase();
    const long size = long(samples.size());
    double peak = 0;
    for (float sample : samples)
        peak = std::max(peak, double(std::abs(sample)));
    // Blocks whose neighbourhood is too quiet to reach the peak found so far, whatever lies
    // between their samples, are skipped: |y| <= largestGain * max |x| over the taps.
    constexpr long block = 32;
    for (long start = 0; start < size; start += block) {
        const long from = std::max(0L, start - half);
        const long to = std::min(size, start + block + half);
        double loudest = 0;
        for (long i = from; i < to; ++i)
            loudest = std::max(loudest, double(std::abs(samples[std::size_t(i)])));
        if (loudest * filter.largestGain <= peak)
            continue;
        for (long n = start; n < std::min(size, start + block); ++n)
            for (int p = 1; p < factor; ++p) {
                double y = 0;
                for (int k = 0; k < tapsPerPhase; ++k) {
                    const long at = n - half + 1 + k;
                    if (at >= 0 && at < size)
                        y += filter.taps[p][k] * samples[std::size_t(at)];
                }
                peak = std::max(peak, std::abs(y));
            }
    }
    return peak;
}

double oversampledPeakDb(const Samples& samples) {
    const double peak = oversampledPeak(samples);
    return peak > 0 ? 20.0 * std::log10(peak) : -HUGE_VAL;
}
