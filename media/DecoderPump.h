#pragma once
#include "Mp3Decoder.h"
#include "SampleRing.h"

#include <QString>
#include <cstdint>
#include <vector>

// Decodes a track ahead into a small ring that the sound output takes its samples from, and
// starts it again from the beginning when asked. The decoding itself runs without the media
// device's lock (decode()); everything else is called with it held, as the pump does no locking
// of its own.
class DecoderPump {
public:
    // Throws EMCIDeviceError with the decoder's text (Mp3Decoder.h).
    explicit DecoderPump(const QString& path);

    int rate() const { return rate_; }
    int channels() const { return channels_; }
    int64_t lengthFrames() const { return lengthFrames_; }

    // Lock held.
    int buffered() const { return ring_.size(); }
    bool decodedAll() const { return decodedAll_; }
    bool hasWork() const; // room for a chunk, or a rewind to make
    bool rewindPending() const { return rewindPending_; }
    // Everything has been taken and no rewind is waiting.
    bool ended() const { return decodedAll_ && ring_.size() == 0 && !rewindPending_; }
    int take(int16_t* samples, int count) { return ring_.pop(samples, count); }
    void rewind(); // from the start: what the ring holds goes

    // The decoder thread: the step of decoding that hasWork() asks for. begin() with the lock
    // held, decode() without it, finish() with it again; a chunk decoded across a rewind asked
    // for meanwhile is dropped.
    struct Step {
        uint64_t generation = 0;
        bool rewind = false;
        int decoded = 0;
    };
    Step begin();
    void decode(Step& step);
    void finish(const Step& step);

private:
    Mp3Decoder decoder_; // touched by one thread at a time: the constructor's, then the decoder's
    const int rate_;
    const int channels_;
    const int64_t lengthFrames_;
    SampleRing ring_;
    std::vector<int16_t> chunk_; // the decoder thread's
    bool decodedAll_ = false;
    bool rewindPending_ = false;
    uint64_t generation_ = 0; // counts rewinds
};
