// A PulseAudio output's pause and play, ramped rather than cut: a cork alone stops the sound at
// once, a click.
#include "PulseAudioOutput.h"
#include "PulseConnection.h"
#include "PulseStreamBuffer.h"
#include "Ramp.h"

#include <algorithm>
#include <utility>

namespace {

// A pause ramps the sound down, and play ramps it up again, over this long.
constexpr int kRampMs = 5;
// How far ahead of what is being heard a pause's ramp begins: time for it to reach the server,
// which takes back what it had already mixed of the stream from there on.
constexpr int kRampLeadMs = 15;
// The stream is corked this long after its ramp down should have been heard.
constexpr pa_usec_t kCorkAfterRampUs = 10000;

bool indicesKnown(const pa_timing_info* timing) {
    return timing && !timing->write_index_corrupt && !timing->read_index_corrupt;
}

} // namespace

// Main loop lock held, the output just paused. The stream holds what the server has not yet
// played: from a little ahead of what is heard, it is written again, ramped down to silence,
// and the stream is corked once that has been heard. What the ramp took out is written again,
// ramped up, when play resumes. This needs the stream's read and write index; where they are
// not known (just after a resume), the server is asked for them first, and the stream plays on
// meanwhile.
void PulseAudioOutput::pauseRamped() {
    if (end_->draining()) {
        cork(true); // the server is playing out the last samples anyway
        return;
    }
    if (const pa_timing_info* const timing = pa_stream_get_timing_info(stream_);
        indicesKnown(timing)) {
        rampDown(*timing);
        return;
    }
    if (!timingForRamp_) {
        timingForRamp_ = PulseOperation(
            pa_stream_update_timing_info(stream_, &PulseAudioOutput::timedForRamp, this));
    }
    if (!timingForRamp_) {
        cork(true);
    }
}

void PulseAudioOutput::timedForRamp(pa_stream* stream, int success, void* self) {
    auto* const output = static_cast<PulseAudioOutput*>(self);
    output->timingForRamp_.finished();
    if (output->running_) {
        return; // resumed meanwhile
    }
    const pa_timing_info* const timing = pa_stream_get_timing_info(stream);
    if (success && indicesKnown(timing)) {
        output->rampDown(*timing);
    } else {
        output->cork(true);
    }
}

// Main loop lock held: see pauseRamped().
void PulseAudioOutput::rampDown(const pa_timing_info& timing) {
    const int64_t frameBytes = static_cast<int64_t>(sizeof(int16_t)) * channels_;
    // Where the server reads the stream now, and where the sink plays it.
    int64_t read = timing.read_index;
    if (timing.playing) {
        read += static_cast<int64_t>(pa_usec_to_bytes(pa_timeval_age(&timing.timestamp), &format_));
    }
    const int64_t heard = read - static_cast<int64_t>(pa_usec_to_bytes(timing.sink_usec, &format_));
    // PulseAudio mixes ahead, and takes back what is written again, so the ramp can begin just
    // ahead of what is heard. PipeWire's server has taken what it read: the ramp begins ahead of
    // that.
    int64_t from = (connection_->takesBackMixed() ? heard : read) + bytesFor(kRampLeadMs, format_);
    from -= from % frameBytes;
    const int64_t queued = (timing.write_index - from) / static_cast<int64_t>(sizeof(int16_t));
    const int rampFrames = rate_ * kRampMs / 1000;
    if (queued < static_cast<int64_t>(rampFrames) * channels_ || queued > written_.size()) {
        // Too little queued to ramp, or not all of it this output's: cut as before.
        cork(true);
        return;
    }
    const int samples = static_cast<int>(queued);
    written_.copyLast(samples, rewrite_.data());
    Ramp::down(rewrite_.data(), rampFrames, channels_, samples / channels_ - rampFrames);
    if (pa_stream_write(stream_, rewrite_.data(), static_cast<size_t>(samples) * sizeof(int16_t),
                        nullptr, from, PA_SEEK_ABSOLUTE) < 0) {
        cork(true);
        return;
    }
    resumeSamples_ = samples - rampFrames * channels_;
    // What is unheard now is what play resumes with, behind its silence (see resumeRamped());
    // the rest is heard, or silence.
    clock_.requeued(static_cast<double>(resumeSamples_ / channels_ + resumePadFrames()) / rate_,
                    resumeSamples_ > 0);
    const int64_t untilRampHeard = from + static_cast<int64_t>(rampFrames) * frameBytes - heard;
    corkDue_->start(
        pa_bytes_to_usec(static_cast<uint64_t>(std::max<int64_t>(0, untilRampHeard)), &format_) +
        kCorkAfterRampUs);
}

void PulseAudioOutput::corkDue(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
    auto* const output = static_cast<PulseAudioOutput*>(self);
    if (!output->running_) {
        output->cork(true);
    }
}

// The silence that play resumes behind after a ramped pause: counted as unheard from the pause
// on, so that the position does not go back when play resumes.
int PulseAudioOutput::resumePadFrames() const {
    return rate_ * kRampLeadMs / 1000;
}

// Main loop lock held, the output just started: after a ramped pause, what the ramp took out of
// the stream is written again where the server stands, ramped up.
void PulseAudioOutput::resumeRamped() {
    corkDue_->stop();
    timingForRamp_.cancel();
    const int samples = std::exchange(resumeSamples_, 0);
    if (samples <= 0 || samples > written_.size()) {
        return;
    }
    // Behind a little silence: starting the stream, the server takes back what it had mixed
    // ahead of the sink without it, and what a reader of the sink had been given of that is not
    // given again, so the ramp would be cut.
    const int pad =
        std::min(resumePadFrames() * channels_, static_cast<int>(rewrite_.size()) - samples);
    std::fill(rewrite_.begin(), rewrite_.begin() + pad, int16_t{0});
    int16_t* const resumed = rewrite_.data() + pad;
    written_.copyLast(samples, resumed);
    Ramp::up(resumed, std::min(rate_ * kRampMs / 1000, samples / channels_), channels_);
    written_.dropLast(samples); // as the stream holds them now: behind the silence
    written_.append(rewrite_.data(), pad + samples);
    if (pa_stream_write(stream_, rewrite_.data(),
                        static_cast<size_t>(pad + samples) * sizeof(int16_t), nullptr, 0,
                        PA_SEEK_RELATIVE_ON_READ) < 0) {
        return;
    }
    clock_.requeued(static_cast<double>((pad + samples) / channels_) / rate_, true);
    // The write index is known again once the server has said where it stands.
    PulseOperation::letGo(pa_stream_update_timing_info(stream_, nullptr, nullptr));
}
