#include "OutputSupervisor.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// How often a missing output is tried again: a restarted sound server is heard within a second,
// and a server that stays away costs one attempt a second.
constexpr auto kRetry = std::chrono::seconds(1);
// How long a new device waits for its own thread's first attempt at an output once that attempt
// waits for the sound server's answer (AudioSource::awaitingServer). A server that is away or
// refuses says so well within it, and the device fails as it always did; one that has not
// answered by then (a hung one) is waited for by that thread alone, in silence, and the track
// plays once it answers. The local part of an attempt (loading the sound library, trying a
// socket, SDL's drivers) is waited for up to kOpenLimit.
constexpr auto kServerGrace = std::chrono::milliseconds(50);
constexpr auto kOpenLimit = std::chrono::seconds(1);

// Decoder threads that are opening an output, and what the last of their attempts that failed
// said (empty once an output opened). A new device asks this rather than wait behind such an
// attempt for the back end's lock.
struct Attempts {
    std::mutex mutex;
    int underWay = 0;
    std::string lastFailure;
};

// Made before the first decoder thread starts (a device asks failureWhileAnotherOpens() first),
// so that it goes only after DecoderThreads has joined at exit every thread that ended.
Attempts& attempts() {
    static Attempts shared;
    return shared;
}

} // namespace

OutputSupervisor::OutputSupervisor(int rate, int channels, AudioSource& source, float gain)
    : rate_(rate), channels_(channels), source_(source), gain_(gain) {}

std::optional<std::string> OutputSupervisor::failureWhileAnotherOpens() {
    Attempts& shared = attempts();
    const std::lock_guard lock(shared.mutex);
    if (shared.underWay > 0 && !shared.lastFailure.empty()) {
        return shared.lastFailure;
    }
    return std::nullopt;
}

// The lost output is let go of before a new one is opened: SDL can only be restarted (to find a
// restarted server) once no device of ours is open.
void OutputSupervisor::open(std::unique_lock<std::mutex>& lock, const bool& closed) {
    if (closed) {
        return;
    }
    std::unique_ptr<AudioOutput> lost = std::move(output_);
    running_ = false;
    lock.unlock();
    // Pausing waits for a running fill(), which takes the device's lock: hence unlocked.
    lost.reset();
    Attempts& shared = attempts();
    {
        const std::lock_guard sharedLock(shared.mutex);
        ++shared.underWay;
    }
    std::unique_ptr<AudioOutput> fresh;
    std::string failure;
    try {
        fresh = AudioBackend::current().open(rate_, channels_, source_);
    } catch (const std::exception& error) {
        failure = error.what(); // still no sound system: tried again a second later
    } catch (...) {
    }
    {
        const std::lock_guard sharedLock(shared.mutex);
        --shared.underWay;
        shared.lastFailure = failure;
    }
    lock.lock();
    nextAttempt_ = std::chrono::steady_clock::now() + kRetry;
    if (first_ == FirstAttempt::Pending) {
        first_ = fresh ? FirstAttempt::Opened : FirstAttempt::Failed;
        firstFailure_ = failure;
        firstDone_.notify_all();
    }
    if (closed) {
        // The device went meanwhile; the fresh output goes back to the back end.
        lock.unlock();
        fresh.reset();
        lock.lock();
        return;
    }
    output_ = std::move(fresh);
    takesGain_ = output_ && output_->setGain(gain_);
    everRan_ = false;
}

bool OutputSupervisor::retryDue() const {
    return std::chrono::steady_clock::now() >= nextAttempt_;
}

std::optional<std::string> OutputSupervisor::awaitFirstAttempt(std::unique_lock<std::mutex>& lock) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point limit = Clock::now() + kOpenLimit;
    while (first_ == FirstAttempt::Pending) {
        const Clock::time_point until =
            askedServer_ ? std::min(limit, *askedServer_ + kServerGrace) : limit;
        if (Clock::now() >= until) {
            break;
        }
        firstDone_.wait_until(lock, until);
    }
    if (first_ != FirstAttempt::Failed) {
        return std::nullopt;
    }
    return firstFailure_;
}

void OutputSupervisor::serverAsked() {
    if (first_ != FirstAttempt::Pending || askedServer_) {
        return;
    }
    askedServer_ = std::chrono::steady_clock::now();
    firstDone_.notify_all();
}

void OutputSupervisor::setGain(float gain) {
    gain_ = gain;
    if (output_ && takesGain_) {
        output_->setGain(gain);
    }
}

void OutputSupervisor::setRunning(std::unique_lock<std::mutex>& lock, bool running,
                                  bool dropQueued) {
    running_ = running;
    everRan_ = everRan_ || running;
    AudioOutput* const output = borrow();
    lock.unlock();
    output->setRunning(running);
    if (dropQueued) {
        output->dropQueued();
    }
    lock.lock();
    giveBack();
}

std::unique_ptr<AudioOutput> OutputSupervisor::release(std::unique_lock<std::mutex>& lock) {
    changed_.wait(lock, [this] { return !busy_; });
    return std::move(output_);
}

AudioOutput* OutputSupervisor::borrow() {
    busy_ = true;
    return output_.get();
}

void OutputSupervisor::giveBack() {
    busy_ = false;
    changed_.notify_all();
}
