#pragma once
#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>
#include <utility>

// Small owners of libpulse's handles, so that the PulseAudio client locks, lets go of
// operations and frees its timers in one place each. All of them for a threaded main loop.

// Holds the main loop's lock for a scope.
class PulseLoopLock {
public:
    explicit PulseLoopLock(pa_threaded_mainloop* loop) : loop_(loop) {
        pa_threaded_mainloop_lock(loop_);
    }
    ~PulseLoopLock() { pa_threaded_mainloop_unlock(loop_); }
    PulseLoopLock(const PulseLoopLock&) = delete;
    PulseLoopLock& operator=(const PulseLoopLock&) = delete;

private:
    pa_threaded_mainloop* const loop_;
};

// Main loop lock held; releases it while it waits, at most `timeout`. True once done() holds.
// The callbacks that can make done() true signal the loop, which wakes the wait at once.
bool waitLocked(pa_threaded_mainloop* loop, std::chrono::microseconds timeout,
                const std::function<bool()>& done);

// An operation libpulse started: a pending one that we keep an eye on, or one let go of at once
// (letGo()). Main loop lock held for everything but a null one.
class PulseOperation {
public:
    PulseOperation() = default;
    explicit PulseOperation(pa_operation* operation) : operation_(operation) {}
    ~PulseOperation() { release(); }
    PulseOperation(PulseOperation&& other) noexcept
        : operation_(std::exchange(other.operation_, nullptr)) {}
    PulseOperation& operator=(PulseOperation&& other) noexcept {
        if (this != &other) {
            release();
            operation_ = std::exchange(other.operation_, nullptr);
        }
        return *this;
    }
    PulseOperation(const PulseOperation&) = delete;
    PulseOperation& operator=(const PulseOperation&) = delete;

    // The operation runs on; its answer, if it asked for one, still comes.
    static void letGo(pa_operation* operation) {
        if (operation) {
            pa_operation_unref(operation);
        }
    }

    explicit operator bool() const { return operation_ != nullptr; }
    // Its answer came (called from its own callback): nothing is left to cancel.
    void finished() { release(); }
    // Its answer is no longer wanted: the callback is not called.
    void cancel() {
        if (operation_) {
            pa_operation_cancel(operation_);
            release();
        }
    }

private:
    void release() {
        if (operation_) {
            pa_operation_unref(std::exchange(operation_, nullptr));
        }
    }

    pa_operation* operation_ = nullptr;
};

// A time event on the main loop: made at its first start, stopped by stop(), freed with it. Main
// loop lock held for all of it (or the loop stopped).
class PulseTimer {
public:
    using Callback = void (*)(pa_mainloop_api*, pa_time_event*, const timeval*, void*);
    PulseTimer(pa_threaded_mainloop* loop, Callback callback, void* data)
        : api_(pa_threaded_mainloop_get_api(loop)), callback_(callback), data_(data) {}
    ~PulseTimer() {
        if (event_) {
            api_->time_free(event_);
        }
    }
    PulseTimer(const PulseTimer&) = delete;
    PulseTimer& operator=(const PulseTimer&) = delete;

    // Goes off `after` from now, once (a later start moves it).
    void start(pa_usec_t after);
    // Goes off no more until started again.
    void stop() {
        if (event_) {
            api_->time_restart(event_, nullptr);
        }
    }

private:
    pa_mainloop_api* const api_;
    const Callback callback_;
    void* const data_;
    pa_time_event* event_ = nullptr;
};
