#pragma once

// Attack, decay, sustain, release. Every note goes through one, so no note starts or stops
// with a jump (a click); the attack is never shorter than two milliseconds.
struct Envelope {
    double attackSeconds = 0.005;
    double decaySeconds = 0.2; // time constant of the fall to the sustain level
    double sustainLevel = 0.7;
    double releaseSeconds = 0.1; // time constant of the fall after the note is let go

    // Level 0 … 1 at t seconds after the note starts, the key held for gateSeconds.
    double level(double t, double gateSeconds) const;

    // How long after the key is let go the note is still audible (then cut at zero).
    double tailSeconds() const { return 6.0 * releaseSeconds + 0.005; }
};
