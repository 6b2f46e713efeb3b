#pragma once
#include "AudioOutput.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// A media device's sound output, from the first attempt to open it to the last pause: opens it
// (on the decoder thread, never the GUI thread), lets go of a lost one and opens another, with
// the next attempt due a second after the last (retryDue()), tells the device's constructor what
// the first attempt found, hands the gain to an output that applies it, and starts, pauses and
// empties the output outside the device's lock, one change at a time (free()).
//
// No locking of its own: the device's mutex guards it, and every member but the constructor and
// failureWhileAnotherOpens() is called with that mutex held. Those that take it as a
// std::unique_lock let go of it while they wait or call into the output, and hold it again when
// they return: the output's sound thread holds the output's own lock while it calls the source,
// which takes the device's.
class OutputSupervisor {
public:
    // `source` gives the output its samples and must outlive the supervisor.
    OutputSupervisor(int rate, int channels, AudioSource& source, float gain);

    // Any thread, no lock: the reason the last attempt of any device failed, while another
    // attempt is under way (the sound system is known to be away, and that attempt waits on it
    // already); none otherwise. A new device fails with it at once rather than wait its turn.
    static std::optional<std::string> failureWhileAnotherOpens();

    // Decoder thread. Lets go of the output there is (a lost one) and opens a new one, without
    // the lock meanwhile. `closed` (the device's, read with the lock held) says whether the
    // device went meanwhile: the new output is then let go of at once. A failure is kept for
    // awaitFirstAttempt() and for failureWhileAnotherOpens(); the next attempt is due a second
    // after this one ended.
    void open(std::unique_lock<std::mutex>& lock, const bool& closed);
    bool retryDue() const;

    // The constructor's thread: waits for the first attempt's outcome, for at most a second of
    // local work and 50 ms of the sound server's answer once the attempt waits for that
    // (serverAsked()). Returns its reason if it failed by then; none if it opened or is still
    // under way (the decoder thread then waits on it alone).
    std::optional<std::string> awaitFirstAttempt(std::unique_lock<std::mutex>& lock);
    // The thread inside open(): the attempt now waits for the sound server's answer.
    void serverAsked();

    // None, or one the sound system went away under.
    bool lost() const { return !output_ || output_->lost(); }
    // There, not lost, and no change under way: one can be made.
    bool free() const { return !busy_ && !lost(); }
    bool busy() const { return busy_; }
    bool running() const { return running_; } // as last asked, a change under way included
    bool everRan() const { return everRan_; } // since this output opened
    int64_t unheardFrames() const { return output_ ? output_->unheardFrames() : 0; }

    void setGain(float gain);
    // The gain the source applies to its samples: 1 where the output applies it.
    float sourceGain() const { return takesGain_ ? 1.0f : gain_; }

    // Starts or pauses the output (free() must hold), and drops what it holds queued after a
    // pause if asked.
    void setRunning(std::unique_lock<std::mutex>& lock, bool running, bool dropQueued = false);
    // Drops what the output holds queued while it runs on, alongside `meanwhile` (called without
    // the lock too); free() must hold.
    template <typename Meanwhile>
    void dropQueuedWhile(std::unique_lock<std::mutex>& lock, Meanwhile&& meanwhile) {
        AudioOutput* const output = borrow();
        lock.unlock();
        output->dropQueued();
        meanwhile();
        lock.lock();
        giveBack();
    }

    // Waits for a change under way (a lock hand-over) and hands the output over, none while a
    // lost one is being replaced (open() then lets go of the new one itself). Whoever takes it
    // destroys it without the lock; once that returns, the source is called no more.
    std::unique_ptr<AudioOutput> release(std::unique_lock<std::mutex>& lock);

private:
    AudioOutput* borrow();
    void giveBack();

    const int rate_;
    const int channels_;
    AudioSource& source_;
    std::unique_ptr<AudioOutput> output_; // none while a lost one is being replaced
    bool running_ = false;
    bool everRan_ = false;
    bool busy_ = false; // a change is being made outside the lock
    std::condition_variable changed_;
    float gain_;
    bool takesGain_ = false; // the output applies gain_ itself, to what it has queued too
    std::chrono::steady_clock::time_point nextAttempt_{};

    enum class FirstAttempt { Pending, Opened, Failed };
    FirstAttempt first_ = FirstAttempt::Pending;
    std::optional<std::chrono::steady_clock::time_point> askedServer_; // by the first attempt
    std::string firstFailure_;
    std::condition_variable firstDone_;
};
