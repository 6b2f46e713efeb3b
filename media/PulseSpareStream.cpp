/*
 * Holds at most one stream for reuse and, apart from it, a counted reference to a stream whose
 * unplayed tail a timer will drain. Both may name the same stream, so a kept one that is let go
 * here loses its tail watch first. A new watch replaces the last one and starts the wait of 200 ms
 * again.
 */
#include "PulseSpareStream.h"

#include <utility>

namespace {

// A track's last few milliseconds that a server left queued when it ran short are played out by
// a drain once no next track has followed for this long.
constexpr pa_usec_t kStaleTailUs = 200000;

void disconnect(pa_stream* stream) {
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
}

} // namespace

PulseSpareStream::PulseSpareStream(pa_threaded_mainloop* loop)
    : tailTimer_(loop, &PulseSpareStream::tailGrewStale, this) {}

PulseSpareStream::~PulseSpareStream() {
    forgetTail(tail_);
    drop();
}

void PulseSpareStream::keep(pa_stream* stream, const pa_sample_spec& format) {
    drop();
    spare_ = stream;
    format_ = format;
}

pa_stream* PulseSpareStream::take(const pa_sample_spec& format) {
    pa_stream* const taken = std::exchange(spare_, nullptr);
    if (!taken) {
        return nullptr;
    }
    // The slot is already empty here, so an unfit or failed stream is released below rather than
    // tried again by the next call.
    if (pa_stream_get_state(taken) == PA_STREAM_READY && pa_sample_spec_equal(&format, &format_)) {
        // A watch on this stream's tail goes on after the hand-over, until forgetTail() or the
        // timer ends it.
        return taken;
    }
    forgetTail(taken);
    disconnect(taken);
    return nullptr;
}

void PulseSpareStream::drop() {
    if (spare_) {
        forgetTail(spare_);
        disconnect(std::exchange(spare_, nullptr));
    }
}

void PulseSpareStream::watchTail(pa_stream* stream) {
    forgetTail(tail_);
    tail_ = pa_stream_ref(stream);
    tailTimer_.start(kStaleTailUs);
}

void PulseSpareStream::forgetTail(pa_stream* stream) {
    // Callers pass any stream they are done with; only the watched one ends the watch.
    if (!tail_ || stream != tail_) {
        return;
    }
    pa_stream_unref(std::exchange(tail_, nullptr));
    tailTimer_.stop();
}

void PulseSpareStream::tailGrewStale(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
    auto* const spare = static_cast<PulseSpareStream*>(self);
    pa_stream* const stream = spare->tail_;
    if (stream && pa_stream_get_state(stream) == PA_STREAM_READY) {
        PulseOperation::letGo(pa_stream_drain(stream, nullptr, nullptr));
    }
    // Also done when no drain was started, so a failed stream's reference is given back too.
    spare->forgetTail(stream);
}
