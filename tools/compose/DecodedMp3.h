#pragma once

#include "AudioFormat.h"

// Decodes a whole MP3 held in memory as the player will hear it, through the media engine's
// reader (gapless: the encoder's delay and padding are removed when an Info frame says how
// much they are). Throws std::runtime_error on a stream that is not 22 050 Hz mono MPEG audio.
Samples decodeMp3(const Bytes& mp3);
