#pragma once

#include "AudioFormat.h"

// A small room: parallel damped combs into two all-passes (Schroeder's design). Returns the
// wet signal only, the same length as its input.
Samples roomReverb(const Samples& send, double roomSize);

// Repeats that fade and darken; returns the wet signal only.
Samples echo(const Samples& send, double delaySeconds, double feedback);
