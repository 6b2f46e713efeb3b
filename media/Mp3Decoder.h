#pragma once
#include "Mp3Reader.h"

#include <QString>
#include <cstdint>

// One MP3 file opened for the player, as signed 16-bit samples at the file's own rate and
// channel count (read by Mp3Reader). The length is exact: a file without a header frame that
// counts its frames is scanned when it opens, so a variable-bit-rate file has its true length.
//
// Not thread-safe: after construction the decoder belongs to one thread at a time.
//
// The constructor throws EMCIDeviceError with one of these texts:
//   "Kein Dateiname angegeben."                           (empty path)
//   "Die Datei „%1“ wurde nicht gefunden."
//   "Die Datei „%1“ kann nicht gelesen werden."
//   "Die Datei „%1“ ist keine abspielbare MP3-Datei."     (no MPEG audio in it, or damaged
//                                                          beyond use)
//   "Der MP3-Decoder kann nicht gestartet werden: %1"      (libmpg123's reason)
class Mp3Decoder {
public:
    explicit Mp3Decoder(const QString& path);

    int rate() const { return reader_.rate(); }
    int channels() const { return reader_.channels(); }
    int64_t lengthFrames() const { return reader_.lengthFrames(); }

    // Decodes up to `count` interleaved samples (a multiple of channels()) into `samples` and
    // returns how many it wrote. 0 means the stream is over: its end, or damage that stops it.
    int read(int16_t* samples, int count);
    void rewind();

private:
    Mp3Reader reader_;
};
