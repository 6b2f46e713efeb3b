#include "PulseAudioOutput.h"

#include "PulseConnection.h"
#include "PulseStreamBuffer.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace {

// A write that found the source short is tried again this much later.
constexpr pa_usec_t kAskAgainUs = 5000;
// What an output keeps of what it wrote, to write again: more than the stream holds queued.
constexpr int kWrittenTailMs = 1000;
// How often the stream asks the server where playback stands. libpulse's own updates come every
// 1.5 s once a stream has run a few seconds, and between them it counts playback on by the clock:
// a server that a busy machine slows falls behind that count, and the position heard ran ahead.
// (The end of a track does not rest on that count alone: see PulseEndDetector.h.)
constexpr auto kTimingInterval = std::chrono::milliseconds(100);

pa_volume_t volumeFor(float gain) {
    return gain <= 0.0f ? PA_VOLUME_MUTED : pa_sw_volume_from_linear(std::min(gain, 1.0f));
}

} // namespace

PulseAudioOutput::PulseAudioOutput(std::shared_ptr<PulseConnection> connection, int rate,
                                   int channels, AudioSource& source)
    : connection_(std::move(connection)), source_(source), rate_(rate),
      channels_(channels), format_{PA_SAMPLE_S16NE, static_cast<uint32_t>(rate),
                                   static_cast<uint8_t>(channels)},
      clock_(rate), written_(rate * channels * kWrittenTailMs / 1000),
      rewrite_(static_cast<size_t>(rate * channels * kWrittenTailMs / 1000)) {}

bool PulseAudioOutput::connect(QString& why) {
    pa_context* const context = connection_->context();
    pa_mainloop_api* const api = pa_threaded_mainloop_get_api(connection_->loop());
    askAgain_.emplace(connection_->loop(), &PulseAudioOutput::askedAgain, this);
    corkDue_.emplace(connection_->loop(), &PulseAudioOutput::corkDue, this);
    end_.emplace(*connection_, format_, static_cast<PulseEndDetector::Listener&>(*this));
    gainSignal_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (gainSignal_ >= 0) {
        gainEvent_ = api->io_new(api, gainSignal_, PA_IO_EVENT_INPUT,
                                 &PulseAudioOutput::gainSignalled, this);
    }
    startWriting_ = api->defer_new(api, &PulseAudioOutput::startWriting, this);
    api->defer_enable(startWriting_, 0);

    // The last output's stream, if it is of our format, at its gain (see PulseSpareStream.h).
    stream_ = connection_->spare().take(format_);
    if (stream_) {
        listen();
        appliedGain_ = kUnknownGain;
        return true;
    }
    stream_ = pa_stream_new(context, "Pellamor", &format_, nullptr);
    if (!stream_) {
        why = QString::fromUtf8(pa_strerror(pa_context_errno(context)));
        return false;
    }
    listen();

    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength = bytesFor(kTargetMs, format_);
    attributes.prebuf = bytesFor(kStartMs, format_);
    attributes.minreq = bytesFor(kRequestMs, format_);
    attributes.fragsize = static_cast<uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
        // Where the server keeps flat volumes, ours stays below the sink's, never raises it.
        PA_STREAM_RELATIVE_VOLUME);
    appliedGain_ = gain_.load();
    pa_cvolume volume;
    pa_cvolume_set(&volume, static_cast<unsigned>(channels_), volumeFor(appliedGain_));
    if (pa_stream_connect_playback(stream_, nullptr, &attributes, flags, &volume, nullptr) < 0) {
        why = QString::fromUtf8(pa_strerror(pa_context_errno(context)));
        return false;
    }
    source_.awaitingServer();
    const bool answered = waitLocked(connection_->loop(), kPulseAnswerTimeout, [this] {
        const pa_stream_state_t state = pa_stream_get_state(stream_);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
        const int error = pa_context_errno(context);
        why = !answered ? QStringLiteral("der Sound-Server antwortet nicht")
                        : QString::fromUtf8(pa_strerror(error != PA_OK ? error : PA_ERR_UNKNOWN));
        return false;
    }
    applyGain(); // one set while the server made the stream
    return true;
}

PulseAudioOutput::~PulseAudioOutput() {
    {
        const PulseLoopLock lock(connection_->loop());
        pa_mainloop_api* const api = pa_threaded_mainloop_get_api(connection_->loop());
        if (stream_) {
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_set_write_callback(stream_, nullptr, nullptr);
            pa_stream_set_latency_update_callback(stream_, nullptr, nullptr);
            pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
            const bool playedOut = end_->heard();
            end_->forget();
            PulseSpareStream& spare = connection_->spare();
            if (!lost() && pa_stream_get_state(stream_) == PA_STREAM_READY) {
                // What the stream still held of a track cut short goes unheard, and the stream
                // waits for the next output (see PulseSpareStream.h). A track heard to its end
                // left at most its last few milliseconds, which the next track plays out (see
                // PulseSpareStream::watchTail()); the stream is left running (see setRunning()).
                if (!playedOut) {
                    spare.forgetTail(stream_);
                    PulseOperation::letGo(pa_stream_flush(stream_, nullptr, nullptr));
                    cork(true);
                }
                spare.keep(stream_, format_);
            } else {
                spare.forgetTail(stream_);
                pa_stream_disconnect(stream_);
                pa_stream_unref(stream_);
            }
        }
        end_.reset();
        if (gainEvent_) {
            api->io_free(gainEvent_);
        }
        if (startWriting_) {
            api->defer_free(startWriting_);
        }
        askAgain_.reset();
        corkDue_.reset();
        timingForRamp_.cancel();
    }
    if (gainSignal_ >= 0) {
        ::close(gainSignal_);
    }
}

void PulseAudioOutput::setRunning(bool running) {
    const PulseLoopLock lock(connection_->loop());
    if (running == running_ || lost()) {
        return;
    }
    // A gain set just before reaches the server ahead of the start.
    applyGain();
    restamp();
    running_ = running;
    clock_.setRunning(running);
    // A stream played out to the end holds nothing to hold back: left running, as PipeWire
    // takes tens of milliseconds to start a corked stream again, which the next track would
    // wait for.
    if (running) {
        resumeRamped();
        cork(false);
    } else if (!end_->heard()) {
        pauseRamped();
    }
    if (running) {
        end_->resumed();
    } else {
        end_->paused();
    }
    // Requests the server made while the stream stood still went unanswered.
    pa_threaded_mainloop_get_api(connection_->loop())->defer_enable(startWriting_, running ? 1 : 0);
}

void PulseAudioOutput::dropQueued() {
    const PulseLoopLock lock(connection_->loop());
    // A track heard to its end left nothing to drop but, at most, a last few milliseconds that
    // belong in front of what follows (see PulseSpareStream::watchTail()).
    if (!lost() && !end_->heard()) {
        connection_->spare().forgetTail(stream_);
        PulseOperation::letGo(pa_stream_flush(stream_, nullptr, nullptr));
        clock_.emptied();
        written_.clear(); // nothing of it is queued now
        resumeSamples_ = 0;
    }
}

bool PulseAudioOutput::lost() const {
    return lost_.load() || connection_->failed();
}

bool PulseAudioOutput::setGain(float gain) {
    gain_.store(gain);
    if (gainSignal_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(gainSignal_, &one, sizeof one);
    }
    return true;
}

// Main loop lock held. Sends the gain to the server when it changed.
void PulseAudioOutput::applyGain() {
    const float gain = gain_.load();
    if (gain == appliedGain_ || !stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) {
        return;
    }
    appliedGain_ = gain;
    pa_cvolume volume;
    pa_cvolume_set(&volume, static_cast<unsigned>(channels_), volumeFor(gain));
    PulseOperation::letGo(pa_context_set_sink_input_volume(
        connection_->context(), pa_stream_get_index(stream_), &volume, nullptr, nullptr));
}

// Main loop lock held.
void PulseAudioOutput::cork(bool corked) {
    PulseOperation::letGo(pa_stream_cork(stream_, corked ? 1 : 0, nullptr, nullptr));
}

// Main loop lock held: our callbacks on stream_.
void PulseAudioOutput::listen() {
    end_->watch(stream_);
    pa_stream_set_state_callback(stream_, &PulseAudioOutput::stateChanged, this);
    pa_stream_set_write_callback(stream_, &PulseAudioOutput::writeRequested, this);
    pa_stream_set_latency_update_callback(stream_, &PulseAudioOutput::latencyUpdated, this);
    pa_stream_set_underflow_callback(stream_, &PulseAudioOutput::underflowed, this);
}

// Main loop lock held: writes what the server asked for, from the source.
void PulseAudioOutput::write(size_t wanted) {
    if (!running_ || lost()) {
        return;
    }
    if (!source_.ended()) {
        if (end_->looking()) {
            end_->forget(); // played again from the start
        }
    } else if (!end_->heard()) {
        // Nothing after the last sample until the server has played it out.
        end_->lastSampleWritten();
        return;
    } else {
        seeTheEnd();
        return;
    }
    const size_t frameBytes = sizeof(int16_t) * static_cast<size_t>(channels_);
    // Only what the source has now: the rest is asked for again in a few milliseconds, rather
    // than filled with silence that would be heard as a gap.
    const size_t have =
        sizeof(int16_t) *
        static_cast<size_t>(source_.available(static_cast<int>(wanted / sizeof(int16_t))));
    const bool shortOfSamples = have < wanted;
    wanted = std::min(wanted, have);
    size_t writtenBytes = 0;
    while (wanted >= frameBytes) {
        void* data = nullptr;
        size_t bytes = wanted;
        if (pa_stream_begin_write(stream_, &data, &bytes) < 0 || !data) {
            break;
        }
        bytes -= bytes % frameBytes;
        if (bytes == 0) {
            pa_stream_cancel_write(stream_);
            break;
        }
        // Unheard from the moment they are handed over, so that the source, which looks for its
        // end within fill(), cannot find the end of a track that fits in one write heard before
        // a sample of it was, and so that a position read while this thread stands between the
        // two (a busy machine) does not count them heard.
        clock_.written(static_cast<int64_t>(bytes / frameBytes));
        source_.fill(static_cast<int16_t*>(data), static_cast<int>(bytes / sizeof(int16_t)));
        written_.append(static_cast<int16_t*>(data), static_cast<int>(bytes / sizeof(int16_t)));
        if (pa_stream_write(stream_, data, bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            break;
        }
        wanted -= bytes;
        writtenBytes += bytes;
    }
    const std::size_t writtenFrames = writtenBytes / frameBytes;
    restamp(static_cast<double>(writtenFrames) / rate_);
    if (writtenBytes > 0) {
        connection_->spare().forgetTail(stream_);
    }
    if (shortOfSamples) {
        if (source_.ended()) {
            end_->lastSampleWritten(); // that was the last sample
        } else {
            askAgain_->start(kAskAgainUs);
        }
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - timingAsked_ >= kTimingInterval) {
        timingAsked_ = now;
        PulseOperation::letGo(pa_stream_update_timing_info(stream_, nullptr, nullptr));
    }
}

// Main loop lock held: what is queued but not yet heard, from the server's timing, now. Until
// the server has reported any, the estimate so far plus what was just written.
void PulseAudioOutput::restamp(double justWritten) {
    pa_usec_t latency = 0;
    int negative = 0;
    std::optional<double> reported;
    if (pa_stream_get_latency(stream_, &latency, &negative) == 0) {
        reported = negative ? 0.0 : static_cast<double>(latency) / 1e6;
    }
    clock_.stamp(reported, justWritten);
}

// Main loop lock held: the server has played all the source's samples (or, not `byServer`, the
// count by the clock says so). Whatever the clock says: what the sink itself still holds of the
// track is not waited for, the next track plays through this stream, behind it.
void PulseAudioOutput::endHeard(bool byServer) {
    if (byServer) {
        clock_.emptied();
    } else {
        clock_.playedOutByClock();
    }
    seeTheEnd();
}

// Main loop lock held, the stream played out: the source is asked for no samples, which lets it
// see its end heard; while the output still runs, again shortly. That goes on whether or not the
// source has been played again meanwhile (a repeat, from the thread that took the end's
// notification): a stream that ran empty gets no more requests from the server, so a source
// rewound between the call above and a look at ended() would otherwise never be asked for its
// samples again.
void PulseAudioOutput::seeTheEnd() {
    int16_t none = 0;
    source_.fill(&none, 0);
    if (running_) {
        askAgain_->start(kAskAgainUs);
    }
}

// Main loop lock held.
void PulseAudioOutput::writeWhatIsWritable() {
    const size_t writable = pa_stream_writable_size(stream_);
    if (writable != static_cast<size_t>(-1)) {
        write(writable);
    }
}

// Only records and signals: a wait for the stream ends (connect() sends the gain once it is
// ready).
void PulseAudioOutput::stateChanged(pa_stream* stream, void* self) {
    auto* const output = static_cast<PulseAudioOutput*>(self);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
        output->lost_.store(true);
    }
    pa_threaded_mainloop_signal(output->connection_->loop(), 0);
}

void PulseAudioOutput::underflowed(pa_stream*, void* self) {
    static_cast<PulseAudioOutput*>(self)->end_->underflowed();
}

void PulseAudioOutput::askedAgain(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
    static_cast<PulseAudioOutput*>(self)->writeWhatIsWritable();
}

void PulseAudioOutput::writeRequested(pa_stream*, size_t bytes, void* self) {
    static_cast<PulseAudioOutput*>(self)->write(bytes);
}

void PulseAudioOutput::latencyUpdated(pa_stream*, void* self) {
    static_cast<PulseAudioOutput*>(self)->restamp();
}

void PulseAudioOutput::startWriting(pa_mainloop_api* api, pa_defer_event* event, void* self) {
    api->defer_enable(event, 0);
    static_cast<PulseAudioOutput*>(self)->writeWhatIsWritable();
}

void PulseAudioOutput::gainSignalled(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t,
                                     void* self) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(fd, &count, sizeof count);
    static_cast<PulseAudioOutput*>(self)->applyGain();
}
