#include "MediaDevice.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Four MPEG-2 Layer III frames; a ring of three such chunks holds about a third of a second at
// 22 050 Hz, enough to ride out a slow read without holding much.
constexpr int kChunkFrames = 2304;
constexpr int kRingChunks = 3;
// How often a playing device looks whether its sound output is still there.
constexpr auto kLostOutputCheck = std::chrono::milliseconds(200);
// How often a lost output is tried again: a restarted sound server is heard within a second, and
// a server that stays away costs one attempt a second.
constexpr auto kLostOutputRetry = std::chrono::seconds(1);

} // namespace

MediaDevice::MediaDevice(const QString& path, float gain, CompletionHandler onComplete)
    : decoder_(path), channels_(decoder_.channels()), onComplete_(std::move(onComplete)),
      ring_(kRingChunks * kChunkFrames * decoder_.channels()),
      lengthFrames_(decoder_.lengthFrames()), gain_(gain) {
    // The output opens last, with the first samples ready and the decoder thread already
    // started, so that play() can start it the moment after (see there).
    decodeFirstChunk();
    decoderThread_ = std::thread(&MediaDevice::decodeLoop, this);
    try {
        auto output = std::make_unique<AudioOutput>(decoder_.rate(), channels_,
                                                    static_cast<AudioSource&>(*this));
        const std::lock_guard lock(mutex_);
        output_ = std::move(output);
    } catch (...) {
        endDecoderThread();
        throw;
    }
}

void MediaDevice::endDecoderThread() {
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_one();
    decoderThread_.join();
}

MediaDevice::~MediaDevice() {
    bool aborted = false;
    {
        const std::lock_guard lock(mutex_);
        aborted = std::exchange(notifyPending_, false);
    }
    endDecoderThread();
    // Paused first: fill() reads output_, and must not run while the pointer is reset.
    if (output_) {
        output_->setRunning(false);
    }
    output_.reset();
    report(aborted, Outcome::Aborted);
}

void MediaDevice::play(bool rewindAtEnd) {
    bool superseded = false;
    {
        const std::lock_guard lock(mutex_);
        superseded = std::exchange(notifyPending_, true);
        if (rewindAtEnd && positionFrames_ == lengthFrames_) {
            ring_.clear();
            positionFrames_ = 0;
            decodedAll_ = false;
            rewindPending_ = true;
            ++rewindGeneration_;
        }
        state_ = State::Playing;
        // A new SDL device sends a whole buffer of silence ahead of the track (46 ms) unless it
        // is started before SDL's audio thread first looks; so its first start is made here, at
        // once, rather than by the decoder thread once that wakes. SDL has never run this
        // output's callback, so it cannot be waiting for the lock held here.
        if (output_ && !outputEverRan_ && ring_.size() > 0 && !output_->lost()) {
            output_->setRunning(true);
            outputRunning_ = outputEverRan_ = true;
        }
    }
    wake_.notify_one();
    report(superseded, Outcome::Superseded);
}

void MediaDevice::decodeFirstChunk() {
    std::vector<int16_t> chunk(static_cast<size_t>(kChunkFrames * channels_));
    const int decoded = decoder_.read(chunk.data(), static_cast<int>(chunk.size()));
    const std::lock_guard lock(mutex_);
    if (decoded == 0) {
        decodedAll_ = true;
    } else {
        ring_.push(chunk.data(), decoded);
    }
}

void MediaDevice::stop() {
    halt(State::Stopped);
}

void MediaDevice::pause() {
    halt(State::Paused);
}

void MediaDevice::halt(State state) {
    bool aborted = false;
    {
        const std::lock_guard lock(mutex_);
        aborted = std::exchange(notifyPending_, false);
        state_ = state;
    }
    wake_.notify_one();
    report(aborted, Outcome::Aborted);
}

void MediaDevice::setGain(float gain) {
    const std::lock_guard lock(mutex_);
    gain_ = gain;
}

MediaDevice::State MediaDevice::state() const {
    const std::lock_guard lock(mutex_);
    return state_;
}

int64_t MediaDevice::positionFrames() const {
    const std::lock_guard lock(mutex_);
    return positionFrames_;
}

int64_t MediaDevice::lengthFrames() const {
    const std::lock_guard lock(mutex_);
    return lengthFrames_;
}

void MediaDevice::report(bool happened, Outcome outcome) {
    if (happened && onComplete_) {
        onComplete_(outcome);
    }
}

// SDL's audio thread: no allocation, no waiting beyond the lock.
void MediaDevice::fill(int16_t* samples, int count) {
    std::unique_lock lock(mutex_);
    int taken = 0;
    // A lost output may still call for samples; they would be heard by no one.
    if (state_ == State::Playing && !outputLost()) {
        taken = ring_.pop(samples, count);
        if (gain_ != 1.0f) {
            for (int i = 0; i < taken; ++i) {
                samples[i] = static_cast<int16_t>(std::lrint(samples[i] * gain_));
            }
        }
        positionFrames_ += taken / channels_;
    }
    std::fill(samples + taken, samples + count, int16_t{0});

    bool finished = false;
    if (state_ == State::Playing && ring_.size() == 0 && decodedAll_) {
        state_ = State::Stopped;
        // The end is where the samples ran out; from now on the length says the same.
        lengthFrames_ = positionFrames_;
        finished = std::exchange(notifyPending_, false);
    }
    const bool wakeDecoder = decoderHasWork() || outputRunning_ != (state_ == State::Playing);
    lock.unlock();
    if (wakeDecoder) {
        wake_.notify_one();
    }
    report(finished, Outcome::Finished);
}

bool MediaDevice::outputLost() const {
    return !output_ || output_->lost();
}

// Decoder thread, lock held on entry and on return. The lost device is closed before a new one is
// opened: SDL can only be restarted (to find a restarted server) once no device of ours is open.
void MediaDevice::replaceLostOutput(std::unique_lock<std::mutex>& lock) {
    std::unique_ptr<AudioOutput> lost = std::move(output_);
    outputRunning_ = false;
    lock.unlock();
    // Pausing waits for a running callback, which takes our lock: hence unlocked.
    lost.reset();
    std::unique_ptr<AudioOutput> fresh;
    try {
        fresh = std::make_unique<AudioOutput>(decoder_.rate(), channels_,
                                              static_cast<AudioSource&>(*this));
    } catch (const std::exception&) {
        // still no sound system: tried again a second later
    }
    lock.lock();
    output_ = std::move(fresh);
    outputEverRan_ = false;
    nextOutputAttempt_ = std::chrono::steady_clock::now() + kLostOutputRetry;
}

bool MediaDevice::decoderHasWork() const {
    return rewindPending_ || (!decodedAll_ && ring_.freeSpace() >= kChunkFrames * channels_);
}

void MediaDevice::decodeLoop() {
    std::vector<int16_t> chunk(static_cast<size_t>(kChunkFrames * channels_));
    std::unique_lock lock(mutex_);
    while (!quit_) {
        // A lost output is not started or paused, only replaced, on the clock.
        const auto ready = [this] {
            return quit_ || decoderHasWork() ||
                   (!outputLost() && outputRunning_ != (state_ == State::Playing));
        };
        if (state_ == State::Playing) {
            wake_.wait_for(lock, kLostOutputCheck, ready);
        } else {
            wake_.wait(lock, ready);
        }
        if (quit_) {
            break;
        }
        const bool lost = state_ == State::Playing && outputLost();
        if (lost && std::chrono::steady_clock::now() >= nextOutputAttempt_) {
            replaceLostOutput(lock);
            continue;
        }
        const bool wantRunning = state_ == State::Playing;
        // Started only with something to play: the first samples the output asks for are the
        // track's, not silence that would delay it by a whole buffer.
        const bool nothingYet = ring_.size() == 0 && !decodedAll_ && decoderHasWork();
        if (!lost && outputRunning_ != wantRunning && !(wantRunning && nothingYet)) {
            // Pausing SDL waits for its callback, which takes our lock: let go of it first.
            outputRunning_ = wantRunning;
            outputEverRan_ = outputEverRan_ || wantRunning;
            lock.unlock();
            output_->setRunning(wantRunning);
            lock.lock();
            continue;
        }
        if (!decoderHasWork()) {
            continue;
        }
        const uint64_t generation = rewindGeneration_;
        const bool rewind = std::exchange(rewindPending_, false);
        lock.unlock();
        if (rewind) {
            decoder_.rewind();
        }
        const int decoded = decoder_.read(chunk.data(), static_cast<int>(chunk.size()));
        lock.lock();
        if (generation != rewindGeneration_) {
            continue; // decoded before a rewind that came in meanwhile
        }
        if (decoded == 0) {
            decodedAll_ = true;
        } else {
            ring_.push(chunk.data(), decoded);
        }
    }
}
