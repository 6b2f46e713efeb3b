#include "MediaDevice.h"

#include "AudioOutput.h"
#include "DecoderPump.h"
#include "DecoderThreads.h"
#include "EMCIDeviceError.h"
#include "HeardClock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// How often a playing device looks whether its sound output is still there.
constexpr auto kLostOutputCheck = std::chrono::milliseconds(200);
// How often a missing output is tried again: a restarted sound server is heard within a second,
// and a server that stays away costs one attempt a second.
constexpr auto kLostOutputRetry = std::chrono::seconds(1);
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
struct Replacements {
    std::mutex mutex;
    int underWay = 0;
    std::string lastFailure;
};

// Made before the first decoder thread starts (see the device's constructor), so that it goes
// only after DecoderThreads has joined at exit every thread that ended.
Replacements& replacements() {
    static Replacements shared;
    return shared;
}

} // namespace

// Everything the decoder thread uses. The device and the decoder thread each hold it, so the
// device can go without waiting for the thread, which ends by itself once it sees quit_.
class MediaDevice::Core final : public AudioSource {
public:
    Core(const QString& path, float gain, CompletionHandler onComplete);

    void startDecoderThread(std::shared_ptr<Core> self);
    // The reason the first output could not be opened, if its thread found one in time (see
    // kServerGrace); none when it opened, or is still being waited for.
    std::optional<std::string> awaitFirstOutput();
    void close();

    void play(bool rewindAtEnd);
    void halt(State state);
    void setGain(float gain);
    State state() const;
    int64_t positionFrames() const;
    int64_t lengthFrames() const;
    int rate() const { return rate_; }

private:
    int64_t unheardTrackFrames() const;
    void fill(int16_t* samples, int count) override;
    bool ready(int count) const override;
    int available(int count) const override;
    bool ended() const override;
    void awaitingServer() override;
    void decodeLoop();
    bool outputLost() const;
    void openOutput(std::unique_lock<std::mutex>& lock);
    void report(bool happened, Outcome outcome);

    DecoderPump pump_; // its decoding is the decoder thread's, outside the lock
    const int rate_;
    const int channels_;
    const CompletionHandler onComplete_;

    mutable std::mutex mutex_; // guards everything below
    std::condition_variable wake_;
    HeardClock clock_;
    State state_ = State::Stopped;
    bool notifyPending_ = false;
    bool outputRunning_ = false;
    bool outputEverRan_ = false; // the output has been started at least once
    // The output is being started or paused outside the lock, by play() or the decoder thread:
    // it is left alone meanwhile, and close() waits for that (a lock hand-over).
    bool outputBusy_ = false;
    std::condition_variable outputFree_;
    bool quit_ = false;
    float gain_ = 1.0f;
    bool outputTakesGain_ = false; // the output applies gain_ itself, to what it has queued too
    std::chrono::steady_clock::time_point nextOutputAttempt_{};
    // The first attempt at an output, which the constructor waits for (see kServerGrace).
    enum class FirstOpen { Pending, Opened, Failed };
    FirstOpen firstOpen_ = FirstOpen::Pending;
    std::optional<std::chrono::steady_clock::time_point> askedServer_; // of the first attempt
    std::string firstFailure_;
    std::condition_variable firstOpenDone_;

    std::unique_ptr<AudioOutput> output_; // none while a lost one is being replaced
};

MediaDevice::Core::Core(const QString& path, float gain, CompletionHandler onComplete)
    : pump_(path), rate_(pump_.rate()), channels_(pump_.channels()),
      onComplete_(std::move(onComplete)), clock_(pump_.lengthFrames()), gain_(gain) {}

MediaDevice::MediaDevice(const QString& path, float gain, CompletionHandler onComplete)
    : core_(std::make_shared<Core>(path, gain, std::move(onComplete))) {
    {
        Replacements& shared = replacements();
        const std::lock_guard lock(shared.mutex);
        if (shared.underWay > 0 && !shared.lastFailure.empty()) {
            // The sound system is known to be away, and another thread waits on it already.
            throw EMCIDeviceError(shared.lastFailure);
        }
    }
    // The output is opened by the decoder thread, with the first samples ready, so that play()
    // can start it the moment after (see there).
    core_->startDecoderThread(core_);
    if (const std::optional<std::string> failure = core_->awaitFirstOutput()) {
        core_->close();
        throw EMCIDeviceError(*failure);
    }
}

MediaDevice::~MediaDevice() {
    core_->close();
}

void MediaDevice::play(bool rewindAtEnd) {
    core_->play(rewindAtEnd);
}

void MediaDevice::stop() {
    core_->halt(State::Stopped);
}

void MediaDevice::pause() {
    core_->halt(State::Paused);
}

void MediaDevice::setGain(float gain) {
    core_->setGain(gain);
}

MediaDevice::State MediaDevice::state() const {
    return core_->state();
}

int64_t MediaDevice::positionFrames() const {
    return core_->positionFrames();
}

int64_t MediaDevice::lengthFrames() const {
    return core_->lengthFrames();
}

int MediaDevice::rate() const {
    return core_->rate();
}

void MediaDevice::Core::startDecoderThread(std::shared_ptr<Core> self) {
    DecoderThreads::instance().start([self = std::move(self)] { self->decodeLoop(); });
}

std::optional<std::string> MediaDevice::Core::awaitFirstOutput() {
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(mutex_);
    const Clock::time_point limit = Clock::now() + kOpenLimit;
    while (firstOpen_ == FirstOpen::Pending) {
        const Clock::time_point until =
            askedServer_ ? std::min(limit, *askedServer_ + kServerGrace) : limit;
        if (Clock::now() >= until) {
            break;
        }
        firstOpenDone_.wait_until(lock, until);
    }
    if (firstOpen_ != FirstOpen::Failed) {
        return std::nullopt;
    }
    return firstFailure_;
}

// Lock held.
int64_t MediaDevice::Core::unheardTrackFrames() const {
    return output_ ? clock_.unheardOfTrack(output_->unheardFrames()) : 0;
}

void MediaDevice::Core::close() {
    bool aborted = false;
    std::unique_ptr<AudioOutput> output;
    {
        std::unique_lock lock(mutex_);
        aborted = std::exchange(notifyPending_, false);
        quit_ = true;
        // A start or pause under way is a lock hand-over; an output being opened in place of a
        // lost one is not waited for (output_ is empty meanwhile, and the decoder thread lets go
        // of the new one itself).
        outputFree_.wait(lock, [this] { return !outputBusy_; });
        output = std::move(output_);
    }
    wake_.notify_one();
    // Paused and handed to the back end here: from now on fill() is not called again.
    output.reset();
    report(aborted, Outcome::Aborted);
}

void MediaDevice::Core::play(bool rewindAtEnd) {
    bool superseded = false;
    AudioOutput* toStart = nullptr;
    {
        const std::lock_guard lock(mutex_);
        superseded = std::exchange(notifyPending_, true);
        // Over once its end has been heard: a track paused (or stopped) with its last samples
        // handed over but still queued at the output plays on from there.
        if (rewindAtEnd && clock_.ended()) {
            clock_.rewind();
            pump_.rewind();
        }
        state_ = State::Playing;
        // A new SDL device sends a whole buffer of silence ahead of the track (46 ms) unless it
        // is started before SDL's audio thread first looks; so its first start is made here, at
        // once, rather than by the decoder thread once that wakes.
        if (output_ && !outputEverRan_ && !outputBusy_ && pump_.buffered() > 0 &&
            !output_->lost()) {
            outputRunning_ = outputEverRan_ = true;
            outputBusy_ = true;
            toStart = output_.get();
        }
    }
    if (toStart) {
        // Outside our lock: starting takes the output's own lock, which its sound thread holds
        // while it calls fill(), which takes ours.
        toStart->setRunning(true);
        const std::lock_guard lock(mutex_);
        outputBusy_ = false;
        outputFree_.notify_all();
    }
    wake_.notify_one();
    report(superseded, Outcome::Superseded);
}

void MediaDevice::Core::halt(State state) {
    bool aborted = false;
    AudioOutput* toPause = nullptr;
    bool dropTail = false;
    {
        const std::lock_guard lock(mutex_);
        aborted = std::exchange(notifyPending_, false);
        state_ = state;
        // Paused here, at once, rather than by the decoder thread once that wakes: on a busy
        // machine the wake-up alone took tens of milliseconds, heard as a late pause.
        if (output_ && outputRunning_ && !outputBusy_ && !output_->lost()) {
            dropTail = state_ == State::Stopped && clock_.ended(); // as the decoder thread does
            outputRunning_ = false;
            outputBusy_ = true;
            toPause = output_.get();
        }
    }
    if (toPause) {
        // Outside our lock: pausing waits for a fill() under way, which takes it.
        toPause->setRunning(false);
        if (dropTail) {
            toPause->dropQueued();
        }
        const std::lock_guard lock(mutex_);
        outputBusy_ = false;
        outputFree_.notify_all();
    }
    wake_.notify_one();
    report(aborted, Outcome::Aborted);
}

void MediaDevice::Core::setGain(float gain) {
    const std::lock_guard lock(mutex_);
    gain_ = gain;
    if (output_ && outputTakesGain_) {
        output_->setGain(gain);
    }
}

MediaDevice::State MediaDevice::Core::state() const {
    const std::lock_guard lock(mutex_);
    return state_;
}

int64_t MediaDevice::Core::positionFrames() const {
    const std::lock_guard lock(mutex_);
    // What has been heard: what went out, less what the output still holds of it.
    return clock_.heardFrames(output_ ? output_->unheardFrames() : 0);
}

int64_t MediaDevice::Core::lengthFrames() const {
    const std::lock_guard lock(mutex_);
    return clock_.lengthFrames();
}

void MediaDevice::Core::report(bool happened, Outcome outcome) {
    if (happened && onComplete_) {
        onComplete_(outcome);
    }
}

// The output's sound thread: no allocation, no waiting beyond the lock.
void MediaDevice::Core::fill(int16_t* samples, int count) {
    std::unique_lock lock(mutex_);
    const int64_t unheardBefore = unheardTrackFrames();
    int taken = 0;
    // A lost output may still call for samples; they would be heard by no one.
    if (state_ == State::Playing && !quit_ && !outputLost()) {
        taken = pump_.take(samples, count);
        if (gain_ != 1.0f && !outputTakesGain_) {
            for (int i = 0; i < taken; ++i) {
                samples[i] = static_cast<int16_t>(std::lrint(samples[i] * gain_));
            }
        }
    }
    std::fill(samples + taken, samples + count, int16_t{0});
    clock_.took(taken / channels_, (count - taken) / channels_);

    // The track ends once its last sample has been heard, not just handed over.
    bool finished = false;
    if (state_ == State::Playing && !quit_ && pump_.buffered() == 0 && pump_.decodedAll() &&
        unheardBefore == 0) {
        state_ = State::Stopped;
        clock_.endHeard(); // where the samples ran out, which the length now says too
        finished = std::exchange(notifyPending_, false);
    }
    const bool wakeDecoder = pump_.hasWork() || outputRunning_ != (state_ == State::Playing);
    lock.unlock();
    if (wakeDecoder) {
        wake_.notify_one();
    }
    report(finished, Outcome::Finished);
}

// Ready once the decoder has caught up (its ring as full as it gets, or the track decoded to its
// end), so that a buffer that takes the last samples also finds the end.
bool MediaDevice::Core::ready(int count) const {
    const std::lock_guard lock(mutex_);
    return quit_ || state_ != State::Playing || pump_.decodedAll() ||
           (pump_.buffered() >= count && !pump_.hasWork());
}

int MediaDevice::Core::available(int count) const {
    const std::lock_guard lock(mutex_);
    if (quit_ || state_ != State::Playing || pump_.ended())
        return count;
    return std::min(count, pump_.buffered());
}

bool MediaDevice::Core::ended() const {
    const std::lock_guard lock(mutex_);
    return pump_.ended();
}

void MediaDevice::Core::awaitingServer() {
    {
        const std::lock_guard lock(mutex_);
        if (firstOpen_ != FirstOpen::Pending || askedServer_) {
            return;
        }
        askedServer_ = std::chrono::steady_clock::now();
    }
    firstOpenDone_.notify_all();
}

bool MediaDevice::Core::outputLost() const {
    return !output_ || output_->lost();
}

// Decoder thread, lock held on entry and on return: the first output, or one in place of a lost
// one. The lost output is let go of before a new one is opened: SDL can only be restarted (to
// find a restarted server) once no device of ours is open.
void MediaDevice::Core::openOutput(std::unique_lock<std::mutex>& lock) {
    if (quit_) {
        return;
    }
    std::unique_ptr<AudioOutput> lost = std::move(output_);
    outputRunning_ = false;
    lock.unlock();
    // Pausing waits for a running fill(), which takes our lock: hence unlocked.
    lost.reset();
    Replacements& shared = replacements();
    {
        const std::lock_guard sharedLock(shared.mutex);
        ++shared.underWay;
    }
    std::unique_ptr<AudioOutput> fresh;
    std::string failure;
    try {
        fresh = AudioBackend::current().open(rate_, channels_, static_cast<AudioSource&>(*this));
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
    nextOutputAttempt_ = std::chrono::steady_clock::now() + kLostOutputRetry;
    if (firstOpen_ == FirstOpen::Pending) {
        firstOpen_ = fresh ? FirstOpen::Opened : FirstOpen::Failed;
        firstFailure_ = failure;
        firstOpenDone_.notify_all();
    }
    if (quit_) {
        // The device went meanwhile; the fresh output goes back to the back end.
        lock.unlock();
        fresh.reset();
        lock.lock();
        return;
    }
    output_ = std::move(fresh);
    outputTakesGain_ = output_ && output_->setGain(gain_);
    outputEverRan_ = false;
}

void MediaDevice::Core::decodeLoop() {
    std::unique_lock lock(mutex_);
    openOutput(lock);
    while (!quit_) {
        // A lost output is not started or paused, only replaced, on the clock; an output that
        // play() is starting is left alone.
        const auto ready = [this] {
            return quit_ || pump_.hasWork() ||
                   (!outputBusy_ && !outputLost() && outputRunning_ != (state_ == State::Playing));
        };
        if (state_ == State::Playing) {
            wake_.wait_for(lock, kLostOutputCheck, ready);
        } else {
            // Woken by a play too: an output that is missing (lost while paused, or left to this
            // thread to open) is then due at once.
            wake_.wait(lock, [&] { return ready() || state_ == State::Playing; });
        }
        if (quit_) {
            break;
        }
        const bool lost = state_ == State::Playing && !outputBusy_ && outputLost();
        if (lost && std::chrono::steady_clock::now() >= nextOutputAttempt_) {
            openOutput(lock);
            continue;
        }
        const bool wantRunning = state_ == State::Playing;
        // Started only with something to play: the first samples the output asks for are the
        // track's, not silence that would delay it by a whole buffer.
        const bool nothingYet = pump_.buffered() == 0 && !pump_.decodedAll() && pump_.hasWork();
        if (!lost && !outputBusy_ && !outputLost() && outputRunning_ != wantRunning &&
            !(wantRunning && nothingYet)) {
            // Once the track has been heard to its end the output holds only silence: dropped,
            // so that playing it again starts at once. (Not asked of the output's count of what
            // is unheard, which after the silence was written may be a few frames off.)
            const bool dropTail = !wantRunning && state_ == State::Stopped && clock_.ended();
            // Pausing waits for fill(), which takes our lock: let go of it first.
            outputRunning_ = wantRunning;
            outputEverRan_ = outputEverRan_ || wantRunning;
            outputBusy_ = true;
            AudioOutput* const output = output_.get();
            lock.unlock();
            output->setRunning(wantRunning);
            if (dropTail) {
                output->dropQueued();
            }
            lock.lock();
            outputBusy_ = false;
            outputFree_.notify_all();
            continue;
        }
        if (!pump_.hasWork()) {
            continue;
        }
        DecoderPump::Step step = pump_.begin();
        const bool rewind = step.rewind;
        // Played again at its end while the output ran on: what it still holds is the silence
        // after the last sample, dropped so that the track starts again at once.
        AudioOutput* const tail =
            rewind && outputRunning_ && !outputBusy_ && !outputLost() ? output_.get() : nullptr;
        if (tail) {
            outputBusy_ = true;
        }
        lock.unlock();
        if (tail) {
            tail->dropQueued();
        }
        pump_.decode(step);
        lock.lock();
        if (tail) {
            outputBusy_ = false;
            outputFree_.notify_all();
        }
        pump_.finish(step);
    }
}
