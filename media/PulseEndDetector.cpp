#include "PulseEndDetector.h"

#include "PulseConnection.h"
#include "PulseStreamBuffer.h"

#include <algorithm>

namespace {

// How long after the clock says a track's last sample was played the server may take to tell it
// ran short, before it is asked to drain instead.
constexpr pa_usec_t kEndFallbackUs = 150000;

} // namespace

PulseEndDetector::PulseEndDetector(PulseConnection& connection, const pa_sample_spec& format,
                                   Listener& listener)
    : connection_(connection), format_(format), listener_(listener),
      fallback_(connection.loop(), &PulseEndDetector::fallbackDue, this) {}

void PulseEndDetector::lastSampleWritten() {
    if (state_ != State::None) {
        return;
    }
    state_ = State::Awaited;
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream_, &latency, &negative) != 0 || negative) {
        latency = static_cast<pa_usec_t>(kTargetMs) * 1000;
    }
    fallback_.start(latency + kEndFallbackUs);
}

// The server ran short. An underflow it reported before the last samples reached it is no end:
// where it stands is asked for first.
void PulseEndDetector::underflowed() {
    // A paused stream that runs dry has played out its ramp down: that is no end.
    if (state_ != State::Awaited || checkingEnd_ || stopped_) {
        return;
    }
    checkingEnd_ =
        PulseOperation(pa_stream_update_timing_info(stream_, &PulseEndDetector::endChecked, this));
}

void PulseEndDetector::endChecked(pa_stream* stream, int success, void* self) {
    auto* const detector = static_cast<PulseEndDetector*>(self);
    detector->checkingEnd_.finished();
    const pa_timing_info* const timing = pa_stream_get_timing_info(stream);
    if (!success || !timing || timing->write_index_corrupt || timing->read_index_corrupt ||
        detector->state_ != State::Awaited || detector->stopped_) {
        return; // the fallback decides
    }
    // Less than one of the server's requests left: all it plays before more comes.
    const int64_t left = timing->write_index - timing->read_index;
    const pa_buffer_attr* const attributes = pa_stream_get_buffer_attr(stream);
    const int64_t request = std::max<int64_t>(attributes ? attributes->minreq : 0,
                                              bytesFor(kRequestMs, detector->format_));
    if (left >= request) {
        return;
    }
    if (left > 0) {
        detector->connection_.spare().watchTail(stream);
    }
    detector->endHeard();
}

void PulseEndDetector::fallbackDue(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
    auto* const detector = static_cast<PulseEndDetector*>(self);
    if (detector->state_ == State::Awaited) {
        detector->askToDrain();
    }
}

void PulseEndDetector::paused() {
    stopped_ = true;
    if (state_ == State::Awaited) {
        fallback_.stop();
    }
}

void PulseEndDetector::resumed() {
    stopped_ = false;
    if (state_ == State::Awaited) {
        state_ = State::None;
        lastSampleWritten();
        // What a pause left of the end may be less than the server's prebuffer, which it would
        // wait to fill before it plays: played now, so that it ends a few milliseconds later,
        // not after the fallback and a drain, half a second of silence before the next track.
        PulseOperation::letGo(pa_stream_trigger(stream_, nullptr, nullptr));
    }
}

// The server is asked to play out all the stream holds and say so.
void PulseEndDetector::askToDrain() {
    state_ = State::Asked;
    draining_ = PulseOperation(pa_stream_drain(stream_, &PulseEndDetector::drained, this));
    if (!draining_) {
        state_ = State::Done; // not asked: the count by the clock decides
        listener_.endHeard(false);
    }
}

void PulseEndDetector::forget() {
    draining_.cancel();
    checkingEnd_.cancel();
    fallback_.stop();
    state_ = State::None;
}

void PulseEndDetector::drained(pa_stream*, int, void* self) {
    auto* const detector = static_cast<PulseEndDetector*>(self);
    detector->draining_.finished();
    detector->endHeard();
}

// The server has played all the source's samples.
void PulseEndDetector::endHeard() {
    forget();
    state_ = State::Done;
    listener_.endHeard(true);
}
