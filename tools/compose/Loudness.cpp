#include "Loudness.h"

#include "TruePeak.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

struct MeterCloser {
    void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};

} // namespace

Loudness measureLoudness(const Samples& samples) {
    std::unique_ptr<ebur128_state, MeterCloser> meter(
        ebur128_init(1, sampleRate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK));
    if (!meter)
        throw std::runtime_error("the loudness meter could not be started");
    if (ebur128_add_frames_float(meter.get(), samples.data(), samples.size()) != EBUR128_SUCCESS)
        throw std::runtime_error("the loudness meter rejected the sound");
    Loudness result;
    double peak = 0;
    if (ebur128_loudness_global(meter.get(), &result.integratedLufs) != EBUR128_SUCCESS ||
        ebur128_true_peak(meter.get(), 0, &peak) != EBUR128_SUCCESS)
        throw std::runtime_error("the loudness meter could not measure the sound");
    // libebur128 oversamples four times at this rate, which can read an inter-sample peak a
    // few tenths of a decibel low; the eightfold measure decides, the meter's only if higher.
    peak = std::max(peak, oversampledPeak(samples));
    result.truePeakDbtp = peak > 0 ? 20.0 * std::log10(peak) : -HUGE_VAL;
    return result;
}
