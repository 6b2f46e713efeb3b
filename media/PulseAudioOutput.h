#pragma once
#include "AudioOutput.h"
#include "PulseEndDetector.h"
#include "PulseHandles.h"
#include "PulseHeardClock.h"
#include "WrittenTail.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class PulseConnection;

// One output of the PulseAudio client: a playback stream on the client's connection, a new one or
// the one the last output kept (PulseSpareStream.h), that the server asks for samples, which it
// writes from the source. What it holds queued is counted by a PulseHeardClock, and the end of
// the source is heard when a PulseEndDetector says so.
//
// Threads: as in AudioOutput.h. Its members take the main loop's lock, except setGain(), which
// takes none, and unheardFrames(), which takes only the clock's leaf lock.
class PulseAudioOutput final : public AudioOutput, private PulseEndDetector::Listener {
public:
    PulseAudioOutput(std::shared_ptr<PulseConnection> connection, int rate, int channels,
                     AudioSource& source);
    ~PulseAudioOutput() override;

    // Main loop lock held: makes the stream or takes over the spare one, and waits for the
    // server's answer (at most kPulseAnswerTimeout). False with the reason in `why`.
    bool connect(QString& why);

    void setRunning(bool running) override;
    void dropQueued() override;
    bool lost() const override;
    bool setGain(float gain) override;
    int64_t unheardFrames() const override { return clock_.unheardFrames(); }

private:
    void applyGain();
    void cork(bool corked);
    void listen();
    void write(size_t wanted);
    void restamp(double justWritten = 0.0);
    void endHeard(bool byServer) override;
    void seeTheEnd();
    void writeWhatIsWritable();

    // A pause ramps the sound down and play ramps it up again (PulseAudioOutputRamp.cpp).
    void pauseRamped();
    void rampDown(const pa_timing_info& timing);
    void resumeRamped();
    int resumePadFrames() const;
    static void timedForRamp(pa_stream* stream, int success, void* self);
    static void corkDue(pa_mainloop_api*, pa_time_event*, const timeval*, void* self);

    static void stateChanged(pa_stream* stream, void* self);
    static void underflowed(pa_stream*, void* self);
    static void askedAgain(pa_mainloop_api*, pa_time_event*, const timeval*, void* self);
    static void writeRequested(pa_stream*, size_t bytes, void* self);
    static void latencyUpdated(pa_stream*, void* self);
    static void startWriting(pa_mainloop_api* api, pa_defer_event* event, void* self);
    static void gainSignalled(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t,
                              void* self);

    const std::shared_ptr<PulseConnection> connection_;
    AudioSource& source_;
    const int rate_;
    const int channels_;
    const pa_sample_spec format_;

    pa_stream* stream_ = nullptr;            // under the main loop's lock, as is everything here
    pa_defer_event* startWriting_ = nullptr; // but the atomics and the clock
    pa_io_event* gainEvent_ = nullptr;
    // A write that found the source short, tried again; and the end of the source. Both go
    // under the loop's lock, in the destructor.
    std::optional<PulseTimer> askAgain_;
    std::optional<PulseEndDetector> end_;
    std::chrono::steady_clock::time_point
        timingAsked_;     // when the server was last asked for the stream's timing
    int gainSignal_ = -1; // setGain() wakes the main loop through it, without its lock
    bool running_ = false;
    std::atomic<bool> lost_{false};
    std::atomic<float> gain_{1.0f};
    // The gain the server has, or has been sent; kUnknownGain for a stream taken over from
    // another output, which the first start sends it.
    static constexpr float kUnknownGain = -1.0f;
    float appliedGain_ = kUnknownGain;

    PulseHeardClock clock_;

    // What this output wrote to the stream, newest last, ending at the stream's write index, and
    // room to write some of it again (see rampDown()).
    WrittenTail written_;
    std::vector<int16_t> rewrite_;
    // Samples at the end of written_ that a ramped pause took out of the stream: written again,
    // ramped up, when play resumes.
    int resumeSamples_ = 0;
    std::optional<PulseTimer> corkDue_; // corks the stream once the ramp down was heard
    PulseOperation timingForRamp_;      // a pause waits for the stream's indices
};
