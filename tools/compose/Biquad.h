#pragma once

// A second-order section of the kinds a mixing desk's EQ is made of (the usual analogue
// prototypes, bilinear-transformed). Fixed settings: the mixing stage sets each once.
class Biquad {
public:
    static Biquad lowPass(double hz, double q = 0.7071);
    static Biquad highPass(double hz, double q = 0.7071);
    static Biquad bandPass(double hz, double q);
    static Biquad lowShelf(double hz, double gainDb);
    static Biquad highShelf(double hz, double gainDb);
    static Biquad peak(double hz, double q, double gainDb);

    double process(double input) {
        const double output = b0 * input + z1;
        z1 = b1 * input - a1 * output + z2;
        z2 = b2 * input - a2 * output;
        return output;
    }

private:
    Biquad(double b0, double b1, double b2, double a0, double a1, double a2);
    double b0, b1, b2, a1, a2;
    double z1 = 0, z2 = 0;
};
