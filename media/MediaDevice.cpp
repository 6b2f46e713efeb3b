#include "MediaDevice.h"

#include "AudioOutput.h"
#include "DecoderPump.h"
#include "DecoderThreads.h"
#include "EMCIDeviceError.h"
#include "HeardClock.h"
#include "OutputSupervisor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace {

// How often a playing device looks whether its sound output is still there.
constexpr auto kLostOutputCheck = std::chrono::milliseconds(200);

} // namespace

// Everything the decoder thread uses. The device and the decoder thread each hold it, so the
// device can go without waiting for the thread, which ends by itself once it sees quit_.
class MediaDevice::Core final : public AudioSource {
public:
    Core(const QString& path, float gain, CompletionHandler onComplete);

    void startDecoderThread(std::shared_ptr<Core> self);
    // See OutputSupervisor::awaitFirstAttempt().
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
    bool quit_ = false;
    // Started or paused outside the lock, by play(), halt() or the decoder thread: while such a
    // change is under way the output is left alone, and close() waits for it.
    OutputSupervisor output_;
};

MediaDevice::Core::Core(const QString& path, float gain, CompletionHandler onComplete)
    : pump_(path), rate_(pump_.rate()), channels_(pump_.channels()),
      onComplete_(std::move(onComplete)), clock_(pump_.lengthFrames()),
      output_(rate_, channels_, static_cast<AudioSource&>(*this), gain) {}

MediaDevice::MediaDevice(const QString& path, float gain, CompletionHandler onComplete)
    : core_(std::make_shared<Core>(path, gain, std::move(onComplete))) {
    if (const std::optional<std::string> failure = OutputSupervisor::failureWhileAnotherOpens()) {
        throw EMCIDeviceError(*failure);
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
    std::unique_lock lock(mutex_);
    return output_.awaitFirstAttempt(lock);
}

// Lock held.
int64_t MediaDevice::Core::unheardTrackFrames() const {
    return clock_.unheardOfTrack(output_.unheardFrames()); // 0 with no output
}

void MediaDevice::Core::close() {
    bool aborted = false;
    std::unique_ptr<AudioOutput> output;
    {
        std::unique_lock lock(mutex_);
        aborted = std::exchange(notifyPending_, false);
        quit_ = true;
        output = output_.release(lock);
    }
    wake_.notify_one();
    // Paused and handed to the back end here: from now on fill() is not called again.
    output.reset();
    report(aborted, Outcome::Aborted);
}

void MediaDevice::Core::play(bool rewindAtEnd) {
    bool superseded = false;
    {
        std::unique_lock lock(mutex_);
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
        if (output_.free() && !output_.everRan() && pump_.buffered() > 0) {
            // Outside our lock: starting takes the output's own lock, which its sound thread
            // holds while it calls fill(), which takes ours.
            output_.setRunning(lock, true);
        }
    }
    wake_.notify_one();
    report(superseded, Outcome::Superseded);
}

void MediaDevice::Core::halt(State state) {
    bool aborted = false;
    {
        std::unique_lock lock(mutex_);
        aborted = std::exchange(notifyPending_, false);
        state_ = state;
        // Paused here, at once, rather than by the decoder thread once that wakes: on a busy
        // machine the wake-up alone took tens of milliseconds, heard as a late pause.
        if (output_.free() && output_.running()) {
            const bool dropTail = state_ == State::Stopped && clock_.ended(); // as decodeLoop()
            // Outside our lock: pausing waits for a fill() under way, which takes it.
            output_.setRunning(lock, false, dropTail);
        }
    }
    wake_.notify_one();
    report(aborted, Outcome::Aborted);
}

void MediaDevice::Core::setGain(float gain) {
    const std::lock_guard lock(mutex_);
    output_.setGain(gain);
}

MediaDevice::State MediaDevice::Core::state() const {
    const std::lock_guard lock(mutex_);
    return state_;
}

int64_t MediaDevice::Core::positionFrames() const {
    const std::lock_guard lock(mutex_);
    // What has been heard: what went out, less what the output still holds of it.
    return clock_.heardFrames(output_.unheardFrames());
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
    if (state_ == State::Playing && !quit_ && !output_.lost()) {
        taken = pump_.take(samples, count);
        const float gain = output_.sourceGain();
        if (gain != 1.0f) {
            for (int i = 0; i < taken; ++i) {
                samples[i] = static_cast<int16_t>(std::lrint(samples[i] * gain));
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
    const bool wakeDecoder = pump_.hasWork() || output_.running() != (state_ == State::Playing);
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
    const std::lock_guard lock(mutex_);
    output_.serverAsked();
}

void MediaDevice::Core::decodeLoop() {
    std::unique_lock lock(mutex_);
    output_.open(lock, quit_);
    while (!quit_) {
        // A lost output is not started or paused, only replaced, on the clock; an output that
        // play() is starting is left alone.
        const auto ready = [this] {
            return quit_ || pump_.hasWork() ||
                   (output_.free() && output_.running() != (state_ == State::Playing));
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
        const bool lost = state_ == State::Playing && !output_.busy() && output_.lost();
        if (lost && output_.retryDue()) {
            output_.open(lock, quit_);
            continue;
        }
        const bool wantRunning = state_ == State::Playing;
        // Started only with something to play: the first samples the output asks for are the
        // track's, not silence that would delay it by a whole buffer.
        const bool nothingYet = pump_.buffered() == 0 && !pump_.decodedAll() && pump_.hasWork();
        if (!lost && output_.free() && output_.running() != wantRunning &&
            !(wantRunning && nothingYet)) {
            // Once the track has been heard to its end the output holds only silence: dropped,
            // so that playing it again starts at once. (Not asked of the output's count of what
            // is unheard, which after the silence was written may be a few frames off.)
            const bool dropTail = !wantRunning && state_ == State::Stopped && clock_.ended();
            // Pausing waits for fill(), which takes our lock: let go of it first.
            output_.setRunning(lock, wantRunning, dropTail);
            continue;
        }
        if (!pump_.hasWork()) {
            continue;
        }
        DecoderPump::Step step = pump_.begin();
        const auto decode = [this, &step] { pump_.decode(step); };
        // Played again at its end while the output ran on: what it still holds is the silence
        // after the last sample, dropped so that the track starts again at once.
        if (step.rewind && output_.running() && output_.free()) {
            output_.dropQueuedWhile(lock, decode);
        } else {
            lock.unlock();
            decode();
            lock.lock();
        }
        pump_.finish(step);
    }
}
