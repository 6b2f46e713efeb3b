/*
 * Decodes a whole MP3 held in memory to mono float samples at the catalogue's rate, using
 * libmpg123 in feed mode. The input goes in with the first decode call, and further calls drain
 * the output block by block until the library asks for more.
 */
#include "Mp3Decoder.h"

#include <mpg123.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

struct HandleCloser {
    void operator()(mpg123_handle* handle) const {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};
using Handle = std::unique_ptr<mpg123_handle, HandleCloser>;

} // namespace

Samples decodeMp3(const Bytes& mp3) {
    int error = MPG123_OK;
    Handle handle(mpg123_new(nullptr, &error));
    if (!handle)
        throw std::runtime_error("the MP3 decoder could not be started");
    mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET, 0.0);
    // Clearing the format list first leaves the one added next as the only output allowed, which
    // the cast to float below relies on.
    mpg123_format_none(handle.get());
    mpg123_format(handle.get(), sampleRate, MPG123_MONO, MPG123_ENC_FLOAT_32);
    if (mpg123_open_feed(handle.get()) != MPG123_OK)
        throw std::runtime_error("the MP3 decoder could not open its input");

    Samples out;
    std::vector<unsigned char> block(1 << 16);
    const unsigned char* input = mp3.data();
    std::size_t inputSize = mp3.size();
    for (;;) {
        std::size_t done = 0;
        const int result =
            mpg123_decode(handle.get(), input, inputSize, block.data(), block.size(), &done);
        // The library has taken the whole stream by now; passing it again would decode it twice.
        input = nullptr;
        inputSize = 0;
        const auto* floats = reinterpret_cast<const float*>(block.data());
        // Samples are kept before the status is looked at, since the call that ends the loop can
        // deliver some too.
        out.insert(out.end(), floats, floats + done / sizeof(float));
        // No input is left to give, so this is the normal end of the stream.
        if (result == MPG123_NEED_MORE)
            break;
        if (result == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(handle.get(), &rate, &channels, &encoding);
            if (rate != sampleRate || channels != MPG123_MONO)
                throw std::runtime_error("the MP3 stream is not 22 050 Hz mono");
            continue;
        }
        if (result != MPG123_OK)
            throw std::runtime_error(std::string("the MP3 stream cannot be decoded: ") +
                                     mpg123_strerror(handle.get()));
    }
    return out;
}
