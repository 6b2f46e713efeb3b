#pragma once
#include "AudioOutput.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// A back end with no sound system behind it, on a clock that moves only when advance() is
// called: the tests' stand-in for a sound system wherever what matters is how many frames went
// out, and when, rather than how they sounded. It keeps what its outputs played, and can be made
// to lose its output (as when the sound server goes away) or to fail to open one.
//
// With a queue (queueFrames > 0) its outputs keep every optional slot as a sound server's
// stream does (the PulseAudio client's): each holds up to queueFrames written ahead of what the
// clock has played, writes only what the source has (available()), nothing after its last
// sample (ended()), counts what is queued as unheard (unheardFrames()), drops it on
// dropQueued(), takes the gain (setGain(), applied as the clock plays), and once the queue has
// played out after the source's end asks the source for no samples, so that it sees its end
// heard. Without one, fill() plays straight to the clock.
//
// Threads: as in AudioOutput.h; advance() is the sound thread (any one thread at a time), the
// other members any thread.
class NullAudioBackend final : public AudioBackend {
public:
    // What advance() waits for at most, per buffer, for the source to catch up.
    static constexpr std::chrono::milliseconds kReadyTimeout{5000};

    explicit NullAudioBackend(int bufferFrames = 1024, int queueFrames = 0);
    ~NullAudioBackend() override;

    std::unique_ptr<AudioOutput> open(int rate, int channels, AudioSource& source) override;

    // Moves the clock on by `frames`: the newest output that runs (and is not lost) is asked for
    // them in buffers of at most bufferFrames, each once its source is ready (see AudioSource).
    // Returns the frames pulled: fewer only when no output runs, or it stopped running or was
    // lost on the way.
    int64_t advance(int64_t frames);

    // Every open output is lost from now on.
    void loseOutput();
    // The next `count` opens fail with "Das Audiogerät kann nicht geöffnet werden: …".
    void failOpens(int count);
    // While held, open() waits (as on a sound server that does not answer) until let go, and tells
    // its source so (AudioSource::awaitingServer).
    void holdOpens(bool held);
    int waitingOpens() const; // opens waiting in holdOpens() right now

    int attempts() const;                // calls of open() so far, failed ones too
    int opened() const;                  // outputs opened so far
    bool running() const;                // an output is open, runs and is not lost
    std::vector<int16_t> played() const; // every sample pulled so far, in order (after the gain)
    int64_t queued() const;              // frames the running output holds queued

private:
    struct Device;
    struct State;
    class Output;
    void playFromQueue(Device& device, std::vector<int16_t>& buffer) const;
    std::shared_ptr<State> state_;
    const int bufferFrames_;
    const int queueFrames_;
};
