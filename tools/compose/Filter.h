#pragma once

// Topology-preserving state-variable filter: stays stable while its cutoff sweeps every
// sample, which the filter envelopes of the bass and brass need.
class StateVariableFilter {
public:
    struct Outputs {
        double lowPass, bandPass, highPass;
    };

    // resonance 0 … 1 (1 is close to self-oscillation). Cutoff is clamped below Nyquist.
    void setCutoff(double cutoffHz, double resonance);
    Outputs process(double input);
    double lowPass(double input) { return process(input).lowPass; }
    double highPass(double input) { return process(input).highPass; }
    double bandPass(double input) { return process(input).bandPass; }

private:
    double g = 0.1, k = 1.4, a1 = 0, a2 = 0, a3 = 0;
    double ic1 = 0, ic2 = 0;
};

// First-order high-pass at a few hertz: removes any DC the mix might carry.
class DcBlocker {
public:
    double process(double input) {
        const double output = input - previousInput + 0.9985 * previousOutput;
        previousInput = input;
        previousOutput = output;
        return output;
    }

private:
    double previousInput = 0, previousOutput = 0;
};
