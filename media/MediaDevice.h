#pragma once
#include "AudioOutput.h"
#include "Mp3Decoder.h"
#include "SampleRing.h"

#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// One opened track: its decoder, its own sound output, and the playing state between them.
//
// Threads:
//  - GUI thread (the owner): constructor, destructor, play, stop, pause, setGain and the getters.
//    None of them waits on another thread for longer than a lock hand-over, except the
//    destructor, which joins the decoder thread and lets SDL close its device.
//  - decoder thread (one per device, ours): decodes ahead into a small ring while there is room,
//    and starts, pauses and replaces the SDL device (only the first start of an output is made
//    by play(), at once). Sleeps on a condition variable; while playing it also wakes a few
//    times a second to notice a lost output. A lost output (the sound server went away) is
//    replaced once a second while the track plays; meanwhile the track stands still, silent,
//    and goes on where it was.
//  - SDL's audio thread: takes samples out of the ring (fill), applies the gain, counts the
//    position and recognises the end of the track.
//
// Notification: play() asks for one; it completes exactly once, as Finished (end of track),
// Superseded (a later play) or Aborted (stop, pause, destruction); Failed is not produced. The
// handler is called on whichever thread completed it, never with the device's lock held; it
// must only hand the outcome on (post it), not call back into the device.
class MediaDevice final : private AudioSource {
public:
    enum class State { Stopped, Playing, Paused };
    enum class Outcome { Finished, Superseded, Aborted, Failed };
    using CompletionHandler = std::function<void(Outcome)>;

    // Throws EMCIDeviceError with the decoder's or the output's text (see their headers).
    MediaDevice(const QString& path, float gain, CompletionHandler onComplete);
    ~MediaDevice();
    MediaDevice(const MediaDevice&) = delete;
    MediaDevice& operator=(const MediaDevice&) = delete;

    // Plays on from the current place, or from the start if rewindAtEnd and the track is over.
    void play(bool rewindAtEnd);
    void stop();
    void pause();
    void setGain(float gain);

    State state() const;
    int64_t positionFrames() const; // frames that have gone out to the sound output
    int64_t lengthFrames() const;
    int rate() const { return decoder_.rate(); }

private:
    void fill(int16_t* samples, int count) override;
    void decodeFirstChunk();
    void endDecoderThread();
    void decodeLoop();
    bool decoderHasWork() const;
    void halt(State state);
    void report(bool happened, Outcome outcome);
    bool outputLost() const;
    void replaceLostOutput(std::unique_lock<std::mutex>& lock);

    Mp3Decoder decoder_; // touched by the decoder thread only, once that runs
    const int channels_;
    const CompletionHandler onComplete_;

    mutable std::mutex mutex_; // guards everything below
    std::condition_variable wake_;
    SampleRing ring_;
    State state_ = State::Stopped;
    bool notifyPending_ = false;
    int64_t positionFrames_ = 0;
    int64_t lengthFrames_ = 0;
    bool decodedAll_ = false;
    bool rewindPending_ = false;
    uint64_t rewindGeneration_ = 0; // tells the decoder a chunk it decoded is from before a rewind
    bool outputRunning_ = false;
    bool outputEverRan_ = false; // the output has been started at least once
    bool quit_ = false;
    float gain_ = 1.0f;
    std::chrono::steady_clock::time_point nextOutputAttempt_{};

    std::unique_ptr<AudioOutput> output_; // none while a lost one is being replaced
    std::thread decoderThread_;
};
