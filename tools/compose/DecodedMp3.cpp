/*
 * Hands the whole buffer to Mp3Reader and returns its samples only when decoding succeeds and
 * yields mono at sampleRate.
 */
#include "DecodedMp3.h"

#include "Mp3Reader.h"

#include <stdexcept>

Samples decodeMp3(const Bytes& mp3) {
    Samples out;
    int rate = 0;
    int channels = 0;
    if (!Mp3Reader::decodeAll(mp3.data(), mp3.size(), out, rate, channels))
        throw std::runtime_error("the MP3 stream cannot be decoded");
    if (rate != sampleRate || channels != 1)
        throw std::runtime_error("the MP3 stream is not 22 050 Hz mono");
    return out;
}
