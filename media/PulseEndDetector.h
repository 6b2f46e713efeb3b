#pragma once
#include "PulseHandles.h"

class PulseConnection;

// Tells when a PulseAudio stream has played out the last sample of its source. Its end is heard
// once the server has played all the stream holds: a count by the clock alone can run ahead of
// a server slowed by a busy machine, and what it still held would be dropped with the next
// track. The server tells so by itself when the stream runs short (an underflow); the stream is
// then not stopped, so the next track, written behind, plays at the server's next cycle. (A
// drain tells so as well, but the server then stops the stream, and the next track waits for it
// to start again: about 10 ms more silence at each change.) Only where the server does not say
// so in time (a stream that ran short already before the last sample, or a track too short to
// start the server's playback) is it asked to drain.
//
// Everything on the main loop's thread or under its lock.
class PulseEndDetector {
public:
    // Told once the end is heard: `byServer` when the server said so, false when it could not
    // be asked and the count by the clock decides.
    class Listener {
    public:
        virtual void endHeard(bool byServer) = 0;

    protected:
        ~Listener() = default;
    };

    PulseEndDetector(PulseConnection& connection, const pa_sample_spec& format, Listener& listener);
    PulseEndDetector(const PulseEndDetector&) = delete;
    PulseEndDetector& operator=(const PulseEndDetector&) = delete;

    // The stream watched, or null for none.
    void watch(pa_stream* stream) { stream_ = stream; }

    // The source's last sample was written: its end is awaited (again, if it was forgotten).
    void lastSampleWritten();
    // The stream's underflow callback.
    void underflowed();
    // The stream stops or starts again: the end of a paused track is not given up on while it
    // stands still, its fallback counts again from the start.
    void paused();
    void resumed();
    // The end is no longer waited for (played again, or the stream goes).
    void forget();

    // The last sample was written and the end not yet forgotten.
    bool looking() const { return state_ != State::None; }
    bool heard() const { return state_ == State::Done; }
    // The server was asked to play out the last samples.
    bool draining() const { return state_ == State::Asked; }

private:
    void askToDrain();
    void endHeard();
    static void endChecked(pa_stream* stream, int success, void* self);
    static void fallbackDue(pa_mainloop_api*, pa_time_event*, const timeval*, void* self);
    static void drained(pa_stream*, int, void* self);

    PulseConnection& connection_;
    const pa_sample_spec format_;
    Listener& listener_;
    pa_stream* stream_ = nullptr;
    // Where the stream stands with the end of the source: not there, its last sample written and
    // the server's underflow awaited (checkingEnd_ while one is looked into, fallback_ to stop
    // waiting), the server asked to drain (draining_), or done.
    enum class State { None, Awaited, Asked, Done };
    State state_ = State::None;
    bool stopped_ = false; // paused: an underflow is the stream running dry, not the end
    PulseOperation checkingEnd_;
    PulseTimer fallback_;
    PulseOperation draining_;
};
