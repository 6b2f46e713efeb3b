#pragma once

#include "AudioFormat.h"

// The two stream forms the catalogue holds: MPEG-2 Layer III, 22 050 Hz, mono, no ID3 tags.
enum class StreamForm {
    // Constant 64 kbit/s, opened by a LAME "Info" frame (exact length for decoders).
    constantWithInfoFrame,
    // Variable bit rate with no Xing/Info/LAME frame: decoders must scan to learn the length.
    variableWithoutHeaderFrame,
};

// Encodes samples in [-1, 1] with libmp3lame. Throws std::runtime_error if LAME refuses.
Bytes encodeMp3(const Samples& samples, StreamForm form);
