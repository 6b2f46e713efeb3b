/*
 * Decodes a complete MP3 held in memory through libmpg123's feed interface. The input is handed
 * over whole on the first call; further calls drain the decoder block by block until it asks for
 * more input, which marks the end.
 */
#include "DecodedMp3.h"

#include <mpg123.h>

std::vector<float> decodeWithMpg123(const QByteArray& mp3, long* rate) {
    std::vector<float> samples;
    int error = 0;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (!handle)
        return samples;
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET, 0.0);
    // Clearing the accepted formats first leaves only mono float at the rates listed below.
    mpg123_format_none(handle);
    for (long r : {22050L, 24000L, 16000L, 44100L, 48000L, 32000L})
        mpg123_format(handle, r, MPG123_MONO, MPG123_ENC_FLOAT_32);
    bool failed = mpg123_open_feed(handle) != MPG123_OK;
    const auto* input = reinterpret_cast<const unsigned char*>(mp3.constData());
    std::size_t inputSize = std::size_t(mp3.size());
    std::vector<unsigned char> block(1 << 16);
    while (!failed) {
        std::size_t done = 0;
        const int result =
            mpg123_decode(handle, input, inputSize, block.data(), block.size(), &done);
        input = nullptr;
        inputSize = 0;
        const auto* floats = reinterpret_cast<const float*>(block.data());
        // done counts bytes. The samples are taken before the result is judged, since a call can
        // return them together with a status such as MPG123_NEED_MORE.
        samples.insert(samples.end(), floats, floats + done / sizeof(float));
        if (result == MPG123_NEED_MORE)
            break;
        if (result == MPG123_NEW_FORMAT) {
            int channels = 0, encoding = 0;
            mpg123_getformat(handle, rate, &channels, &encoding);
            failed = channels != MPG123_MONO;
        } else if (result != MPG123_OK) {
            failed = true;
        }
    }
    mpg123_close(handle);
    mpg123_delete(handle);
    if (failed)
        samples.clear();
    return samples;
}
