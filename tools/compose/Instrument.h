#pragma once

#include "AudioFormat.h"
#include "Envelope.h"
#include "Oscillator.h"

#include <cstdint>

// How an instrument makes its sound. Each artist has its own set of these.
enum class ToneSource {
    oscillator,    // one or more detuned band-limited oscillators through a filter
    electricPiano, // two-operator FM, modulator at the carrier's frequency
    bell,          // two-operator FM with an inharmonic modulator
    organ,         // additive drawbars, every partial kept below Nyquist
    pluckedString, // Karplus-Strong
};

struct Instrument {
    ToneSource source = ToneSource::oscillator;
    Waveform waveform = Waveform::saw;
    double pulseWidth = 0.5;
    int unison = 1;
    double detuneCents = 0;
    double subOctave = 0; // level of a sine an octave below (weight for basses)

    double cutoffHz = 20000;   // low-pass; above Nyquist means open
    double cutoffKeyTrack = 0; // added cutoff per hertz of the note
    double cutoffEnvelopeHz = 0;
    double resonance = 0.1;
    Envelope filterEnvelope{0.002, 0.15, 0.0, 0.1};

    Envelope amplitude;
    double modulationIndex = 1.0; // FM depth at the note's start
    double modulationDecaySeconds = 0.6;
    double brightness = 0.5; // plucked string: how much of the pick survives

    double vibratoCents = 0;
    double vibratoHz = 5.0;
    double vibratoDelaySeconds = 0.25;

    double level = 0.3;
};

// One note for an instrument, in seconds and MIDI pitch (69 = 440 Hz).
struct ToneEvent {
    double startSeconds = 0;
    double gateSeconds = 0.25;
    double pitch = 60;
    double velocity = 1.0;
};

// Adds the note into bus (which is not grown: what falls past its end is dropped).
// seed makes the unison phases and string excitation differ from note to note yet repeatably.
void renderTone(const Instrument& instrument, const ToneEvent& tone, std::uint64_t seed,
                Samples& bus);

double pitchToHz(double pitch);
