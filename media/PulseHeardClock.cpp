#include "PulseHeardClock.h"

#include <algorithm>

int64_t PulseHeardClock::unheardFrames() const {
    const std::lock_guard lock(mutex_);
    const Clock::time_point now = Clock::now();
    double seconds = unheardAtStamp_;
    if (runs_) {
        seconds -= std::chrono::duration<double>(now - stamp_).count();
    }
    seconds = std::max(seconds, leastUnheardLocked(now));
    const int64_t frames = seconds > 0 ? static_cast<int64_t>(seconds * rate_) : 0;
    // The count by the clock can reach 0 ahead of a server that is behind (see
    // PulseEndDetector.h).
    return playedOut_ ? frames : std::max<int64_t>(frames, 1);
}

void PulseHeardClock::written(int64_t frames) {
    const std::lock_guard lock(mutex_);
    playedOut_ = false;
    writtenSeconds_ += static_cast<double>(frames) / rate_;
}

void PulseHeardClock::stamp(std::optional<double> serverLatencySeconds, double justWrittenSeconds) {
    const double estimate = static_cast<double>(unheardFrames()) / rate_ + justWrittenSeconds;
    const std::lock_guard lock(mutex_);
    unheardAtStamp_ = serverLatencySeconds.value_or(estimate);
    stamp_ = Clock::now();
}

void PulseHeardClock::setRunning(bool running) {
    const std::lock_guard lock(mutex_);
    const Clock::time_point now = Clock::now();
    if (runs_) {
        ranSeconds_ += std::chrono::duration<double>(now - ranSince_).count();
    }
    ranSince_ = now;
    runs_ = running;
}

void PulseHeardClock::emptied() {
    const std::lock_guard lock(mutex_);
    playedOut_ = true;
    unheardAtStamp_ = 0.0;
    stamp_ = Clock::now();
    forgetWrittenLocked();
}

void PulseHeardClock::playedOutByClock() {
    const std::lock_guard lock(mutex_);
    playedOut_ = true;
    forgetWrittenLocked();
}

void PulseHeardClock::requeued(double seconds, bool holdsTrack) {
    const std::lock_guard lock(mutex_);
    forgetWrittenLocked();
    writtenSeconds_ = seconds;
    unheardAtStamp_ = seconds;
    stamp_ = Clock::now();
    if (holdsTrack) {
        playedOut_ = false;
    }
}

// mutex_ held. What is unheard at least: all that was written, less the time the stream has run
// since; the server cannot have played more. The server's own report can say less right after a
// track takes over a stream that stood empty (played out, running) between two tracks:
// PulseAudio counts its read index on through such an underrun, past all that was written, and
// rewinds only once new data comes, so for a while it reports less queued than was written, or
// nothing at all, and the position ran up to the whole buffer (300 ms) ahead of the sound.
double PulseHeardClock::leastUnheardLocked(Clock::time_point now) const {
    double ran = ranSeconds_;
    if (runs_) {
        ran += std::chrono::duration<double>(now - ranSince_).count();
    }
    return writtenSeconds_ - ran;
}

// mutex_ held: what was written has been played or dropped.
void PulseHeardClock::forgetWrittenLocked() {
    writtenSeconds_ = 0.0;
    ranSeconds_ = 0.0;
    ranSince_ = Clock::now();
}
