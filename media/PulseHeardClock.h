#pragma once
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

// How much of what a PulseAudio stream was given has not yet been heard: the server's latency
// at its last report, counted down by the clock while the stream runs, and never less than all
// that was written less the time the stream has run since it last held nothing of ours.
//
// Threads: unheardFrames() from any thread; the rest from the main loop's thread, its lock held.
// Its own lock is a leaf: nothing else is taken while it is held.
class PulseHeardClock {
public:
    explicit PulseHeardClock(int rate) : rate_(rate) {}

    // Frames written but not yet heard, now; at least 1 between written() and playedOut().
    int64_t unheardFrames() const;

    // `frames` were handed to the server: unheard from now on.
    void written(int64_t frames);
    // What is queued now: the server's latency, if it reported one, else the count so far plus
    // `justWrittenSeconds`.
    void stamp(std::optional<double> serverLatencySeconds, double justWrittenSeconds);
    // The stream starts or stops playing.
    void setRunning(bool running);
    // The server played all it was given, or it was dropped: nothing is unheard.
    void emptied();
    // The count by the clock says all was played, as the server could not be asked.
    void playedOutByClock();
    // What the stream holds of ours was written again (a ramped pause or resume): `seconds` of
    // it, all unheard; `holdsTrack` when some of it is the source's samples, not only silence.
    void requeued(double seconds, bool holdsTrack);

private:
    using Clock = std::chrono::steady_clock;

    double leastUnheardLocked(Clock::time_point now) const;
    void forgetWrittenLocked();

    const int rate_;
    mutable std::mutex mutex_;
    double unheardAtStamp_ = 0.0; // seconds queued at stamp_
    Clock::time_point stamp_ = Clock::now();
    bool runs_ = false; // the queue drains from stamp_ on
    // Seconds written since the stream last held nothing of ours, and run since then (the run
    // under way from ranSince_ not counted): see leastUnheardLocked().
    double writtenSeconds_ = 0.0;
    double ranSeconds_ = 0.0;
    Clock::time_point ranSince_ = Clock::now();
    // The server has played all of the source's samples it was given (or they were dropped):
    // until then at least one frame counts as unheard, whatever the clock says.
    bool playedOut_ = true;
};
