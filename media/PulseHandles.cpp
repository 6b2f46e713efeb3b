/*
 * Waits on a main loop with a time limit: a PulseTimer sets a flag and signals the loop.
 */
#include "PulseHandles.h"

bool waitLocked(pa_threaded_mainloop* loop, std::chrono::microseconds timeout,
                const std::function<bool()>& done) {
    struct Deadline {
        pa_threaded_mainloop* loop;
        bool passed = false;
    } deadline{loop};
    PulseTimer timer(
        loop,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
            auto* const reached = static_cast<Deadline*>(data);
            reached->passed = true;
            pa_threaded_mainloop_signal(reached->loop, 0);
        },
        &deadline);
    timer.start(static_cast<pa_usec_t>(timeout.count()));
    bool ok = done();
    // Other signals wake the wait too, so done() is asked each time, even once the deadline has
    // passed.
    while (!ok && !deadline.passed) {
        pa_threaded_mainloop_wait(loop);
        ok = done();
    }
    return ok;
}

void PulseTimer::start(pa_usec_t after) {
    timeval when{};
    pa_timeval_add(pa_gettimeofday(&when), after);
    // An existing event is moved, even one that went off or was stopped.
    if (event_) {
        api_->time_restart(event_, &when);
    } else {
        event_ = api_->time_new(api_, &when, callback_, data_);
    }
}
