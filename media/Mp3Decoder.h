#pragma once
#include <QString>
#include <cstdint>

struct mpg123_handle_struct;

// One MP3 file opened for decoding with libmpg123, as signed 16-bit samples at the file's own
// rate and channel count. The length is exact: the whole file is scanned when it opens, so a
// variable-bit-rate file without a header frame has its true length too.
//
// Not thread-safe: after construction the decoder belongs to one thread at a time.
//
// The constructor throws EMCIDeviceError with one of these texts:
//   "Kein Dateiname angegeben."                           (empty path)
//   "Die Datei „%1“ wurde nicht gefunden."
//   "Die Datei „%1“ kann nicht gelesen werden."
//   "Die Datei „%1“ ist keine abspielbare MP3-Datei."     (no MPEG audio in it, or damaged beyond
//   use) "Der MP3-Decoder kann nicht gestartet werden: %1"      (libmpg123's reason)
class Mp3Decoder {
public:
    explicit Mp3Decoder(const QString& path);
    ~Mp3Decoder();
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    int rate() const { return rate_; }
    int channels() const { return channels_; }
    int64_t lengthFrames() const { return lengthFrames_; }

    // Decodes up to `count` interleaved samples (a multiple of channels()) into `samples` and
    // returns how many it wrote. 0 means the stream is over: its end, or damage that stops it.
    int read(int16_t* samples, int count);
    void rewind();

private:
    mpg123_handle_struct* handle_ = nullptr;
    int rate_ = 0;
    int channels_ = 0;
    int64_t lengthFrames_ = 0;
};
