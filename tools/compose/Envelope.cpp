/*
 * Computes the level directly from the time since the note began, with no stored state, so times
 * may be asked for in any order. The release starts from the level the held part had reached, so a
 * note let go during its attack does not jump.
 */
#include "Envelope.h"

#include <algorithm>
#include <cmath>

namespace {

double heldLevel(const Envelope& envelope, double t) {
    const double attack = std::max(envelope.attackSeconds, 0.002);
    if (t < attack)
        return t / attack;
    // Without the floor, a zero decay would give 0 / 0 at the moment the attack ends.
    const double decay = std::max(envelope.decaySeconds, 0.001);
    return envelope.sustainLevel + (1.0 - envelope.sustainLevel) * std::exp(-(t - attack) / decay);
}

} // namespace

double Envelope::level(double t, double gateSeconds) const {
    if (t < 0)
        return 0;
    if (t < gateSeconds)
        return heldLevel(*this, t);
    const double since = t - gateSeconds;
    const double end = tailSeconds();
    if (since >= end)
        return 0;
    const double released =
        heldLevel(*this, gateSeconds) * std::exp(-since / std::max(releaseSeconds, 0.002));
    // The exponential never reaches zero: a last short linear ramp takes it there.
    const double ramp = std::min(1.0, (end - since) / 0.005);
    return released * ramp;
}
