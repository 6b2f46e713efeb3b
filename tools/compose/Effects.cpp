/*
 * Both effects work sample by sample and return only the wet signal. The reverb averages six
 * recirculating delay lines and smears the result through two all-passes in series, while the echo
 * reads its own earlier output back. All delay state is local to a call, so each call starts from
 * silence, and a tail that runs past the end of the send is cut off.
 */
#include "Effects.h"

#include <algorithm>

namespace {

class Comb {
public:
    Comb(std::size_t length, double feedback, double damping)
        : buffer(length, 0.0), feedback(feedback), damping(damping) {}
    double process(double input) {
        const double output = buffer[index];
        filtered = output * (1.0 - damping) + filtered * damping;
        buffer[index] = input + filtered * feedback;
        index = (index + 1) % buffer.size();
        return output;
    }

private:
    std::vector<double> buffer;
    double feedback, damping, filtered = 0;
    std::size_t index = 0;
};

class AllPass {
public:
    explicit AllPass(std::size_t length) : buffer(length, 0.0) {}
    double process(double input) {
        const double delayed = buffer[index];
        const double output = delayed - input;
        buffer[index] = input + delayed * 0.5;
        index = (index + 1) % buffer.size();
        return output;
    }

private:
    std::vector<double> buffer;
    std::size_t index = 0;
};

} // namespace

Samples roomReverb(const Samples& send, double roomSize) {
    // Feedback runs from 0.7 to 0.95 as roomSize goes from 0 to 1; it has to stay below 1 or the
    // combs would not die away.
    const double feedback = 0.7 + 0.25 * std::clamp(roomSize, 0.0, 1.0);
    std::vector<Comb> combs;
    // The lengths are distinct primes, so echoes of different combs rarely coincide and no single
    // pitch stands out.
    for (std::size_t length : {557u, 593u, 641u, 677u, 719u, 757u})
        combs.emplace_back(length, feedback, 0.35);
    AllPass first(277), second(211);
    Samples wet(send.size());
    for (std::size_t i = 0; i < send.size(); ++i) {
        double sum = 0;
        for (Comb& comb : combs)
            sum += comb.process(send[i]);
        wet[i] = float(second.process(first.process(sum / 6.0)));
    }
    return wet;
}

Samples echo(const Samples& send, double delaySeconds, double feedback) {
    // At least one sample, because with a delay of 0 the loop would read wet[i] before writing it.
    const auto delay = std::max<std::size_t>(1, std::size_t(delaySeconds * sampleRate));
    Samples wet(send.size(), 0.0f);
    double darkened = 0;
    for (std::size_t i = delay; i < send.size(); ++i) {
        // A one-pole low-pass inside the feedback path: each repeat passes through it again and
        // comes out duller.
        darkened += 0.5 * (send[i - delay] + feedback * wet[i - delay] - darkened);
        wet[i] = float(darkened);
    }
    return wet;
}
