#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct mpg123_handle_struct;

// The one reader of MP3 streams in the project, over libmpg123: the player's decoder
// (Mp3Decoder.h), the composer's mastering and the checks of the committed music all decode
// through it, so they all hear the same samples. A stream from a file or from bytes in memory,
// at its own rate and channel count, as signed 16-bit or 32-bit float samples, gapless (the
// encoder's delay and padding left out where a header frame states them). Plain C++, no Qt.
//
// Not thread-safe: after opening the reader belongs to one thread at a time.
class Mp3Reader {
public:
    enum class Encoding { Int16, Float32 };
    enum class Result { Opened, NoDecoder, CannotOpen, NotMp3 };

    Mp3Reader() = default;
    ~Mp3Reader();
    Mp3Reader(const Mp3Reader&) = delete;
    Mp3Reader& operator=(const Mp3Reader&) = delete;

    // Opens the file. With exactLength, a stream without a header frame that counts its frames
    // is scanned to the end, so that lengthFrames() is exact rather than an estimate.
    Result openFile(const std::string& path, Encoding encoding, bool exactLength);
    // Opens bytes that must stay in place while the reader reads them.
    Result openMemory(const void* data, size_t size, Encoding encoding);
    // libmpg123's words when the decoder could not be started (NoDecoder).
    const std::string& decoderError() const { return decoderError_; }

    int rate() const { return rate_; }
    int channels() const { return channels_; }
    int64_t lengthFrames() const { return lengthFrames_; }

    // Decodes up to `bytes` bytes of interleaved samples into `out` (whole samples) and returns
    // how many bytes it wrote. 0 means the stream is over: its end, or damage that stops it.
    size_t read(void* out, size_t bytes);
    // Whether the last read found the stream's proper end (not damage).
    bool atEnd() const { return atEnd_; }
    void rewind();

    // The whole stream in memory decoded to float samples; false (and `samples` empty) when it
    // does not open or does not decode to its end.
    static bool decodeAll(const void* data, size_t size, std::vector<float>& samples, int& rate,
                          int& channels);

private:
    struct Memory {
        const unsigned char* data = nullptr;
        size_t size = 0;
        size_t at = 0;
    };
    bool start(Encoding encoding);
    Result finishOpening(bool opened, bool scan);

    mpg123_handle_struct* handle_ = nullptr;
    Encoding encoding_ = Encoding::Int16;
    Memory memory_;
    std::string decoderError_;
    int rate_ = 0;
    int channels_ = 0;
    int64_t lengthFrames_ = 0;
    bool atEnd_ = false;
};
