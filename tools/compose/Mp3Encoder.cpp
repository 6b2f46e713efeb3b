/*
 * Encodes mono float samples to an MP3 in memory with LAME, in either of two stream forms. A
 * configured encoder is fed in chunks and then flushed, and the constant-rate form finally has its
 * first frame replaced by the Info frame.
 */
#include "Mp3Encoder.h"

#include <lame/lame.h>

#include <memory>
#include <stdexcept>

namespace {

struct LameCloser {
    void operator()(lame_global_flags* flags) const { lame_close(flags); }
};
using Lame = std::unique_ptr<lame_global_flags, LameCloser>;

// The settings take effect in lame_init_params, so each must be made before it. The Info frame
// choice belongs here too, because LAME reserves that frame at the head of the stream.
Lame configuredEncoder(StreamForm form) {
    Lame lame(lame_init());
    if (!lame)
        throw std::runtime_error("the MP3 encoder could not be started");
    lame_global_flags* flags = lame.get();
    lame_set_num_channels(flags, 1);
    lame_set_mode(flags, MONO);
    lame_set_in_samplerate(flags, sampleRate);
    lame_set_out_samplerate(flags, sampleRate);
    lame_set_quality(flags, 2);
    lame_set_write_id3tag_automatic(flags, 0);
    if (form == StreamForm::constantWithInfoFrame) {
        lame_set_VBR(flags, vbr_off);
        lame_set_brate(flags, 64);
        lame_set_bWriteVbrTag(flags, 1);
    } else {
        lame_set_VBR(flags, vbr_mtrh);
        lame_set_VBR_quality(flags, 1.0f);
        lame_set_bWriteVbrTag(flags, 0);
    }
    if (lame_init_params(flags) < 0)
        throw std::runtime_error("the MP3 encoder rejected its settings");
    return lame;
}

} // namespace

Bytes encodeMp3(const Samples& samples, StreamForm form) {
    Lame lame = configuredEncoder(form);

    // LAME's own bound for the worst case: 1.25 × samples + 7200 bytes.
    const int chunk = 8192;
    Bytes out;
    // For 8192 samples this is 10240 + 7200 = 17440 bytes, and the flush reuses the same buffer.
    Bytes buffer(chunk * 5 / 4 + 7200);
    for (std::size_t start = 0; start < samples.size(); start += chunk) {
        const int count = static_cast<int>(std::min<std::size_t>(chunk, samples.size() - start));
        const float* pcm = samples.data() + start;
        // The encoder is set to one channel, so the same samples are passed for left and right.
        // The return value is the byte count, which may be 0 while LAME is still filling a frame.
        const int written = lame_encode_buffer_ieee_float(lame.get(), pcm, pcm, count,
                                                          buffer.data(), int(buffer.size()));
        if (written < 0)
            throw std::runtime_error("the MP3 encoder failed while encoding");
        out.insert(out.end(), buffer.begin(), buffer.begin() + written);
    }
    // LAME holds back samples between calls; without the flush the end of the sound would be
    // missing.
    const int flushed = lame_encode_flush(lame.get(), buffer.data(), int(buffer.size()));
    if (flushed < 0)
        throw std::runtime_error("the MP3 encoder failed while finishing");
    out.insert(out.end(), buffer.begin(), buffer.begin() + flushed);

    if (form == StreamForm::constantWithInfoFrame) {
        // LAME left an empty first frame for the Info frame, which it can only fill in now
        // that it knows the length; it is the same size, so it simply overwrites it.
        unsigned char tag[2880];
        const std::size_t tagSize = lame_get_lametag_frame(lame.get(), tag, sizeof tag);
        // LAME reports the size it needs when the buffer is too small, so the result is checked
        // against both the buffer and the stream before copying.
        if (tagSize == 0 || tagSize > sizeof tag || tagSize > out.size())
            throw std::runtime_error("the MP3 encoder wrote no Info frame");
        std::copy(tag, tag + tagSize, out.begin());
    }
    return out;
}
