#include "PulseAudioBackend.h"

#include "EMCIDeviceError.h"
#include "Ramp.h"
#include "WrittenTail.h"

#include <QString>
#include <pulse/pulseaudio.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// What each stream asks the server to hold queued. Long enough that the server can run the sink
// at a relaxed latency (it reports about kTargetMs - 2 * kRequestMs as the stream's requested
// latency); pause, a new track and the volume do not wait behind it (see the header).
constexpr int kTargetMs = 300;
// The server asks for more once this much has played: each request wakes the server and us.
constexpr int kRequestMs = 50;
// The stream starts as soon as this much is there, so the first sound of a track comes at once.
constexpr int kStartMs = 20;
// A write that found the source short is tried again this much later.
constexpr pa_usec_t kAskAgainUs = 5000;
// How often the stream asks the server where playback stands. libpulse's own updates come every
// 1.5 s once a stream has run a few seconds, and between them it counts playback on by the clock:
// a server that a busy machine slows falls behind that count, and the position heard ran ahead.
// (The end of a track does not rest on that count alone: see awaitEnd().)
constexpr auto kTimingInterval = std::chrono::milliseconds(100);
// How long after the clock says a track's last sample was played the server may take to tell it
// ran short, before it is asked to drain instead (see awaitEnd()).
constexpr pa_usec_t kEndFallbackUs = 150000;
// A track's last few milliseconds that a server left queued when it ran short (see
// Connection::watchTail()) are played out by a drain once no next track has followed for this
// long, so that they are not heard in front of a later one.
constexpr pa_usec_t kStaleTailUs = 200000;
// No gain an output is given: the one the server has is not known.
constexpr float kUnknownGain = -1.0f;
// How long the server has to answer a connection or a new stream.
constexpr auto kAnswerTimeout = std::chrono::seconds(1);
// A pause ramps the sound down, and play ramps it up again, over this long, rather than cutting
// it with a click. The stream's queue is written again for that (see rampDown()).
constexpr int kRampMs = 5;
// How far ahead of what is being heard a pause's ramp begins: time for it to reach the server,
// which takes back what it had already mixed of the stream from there on.
constexpr int kRampLeadMs = 15;
// The stream is corked this long after its ramp down should have been heard.
constexpr pa_usec_t kCorkAfterRampUs = 10000;
// What an output keeps of what it wrote, to write again: more than the stream holds queued.
constexpr int kWrittenTailMs = 1000;

[[noreturn]] void failToOpen(const QString& reason) {
    throw EMCIDeviceError(
        QStringLiteral("Das Audiogerät kann nicht geöffnet werden: %1").arg(reason).toStdString());
}

// Main loop lock held; releases it while it waits, at most kAnswerTimeout. True once done()
// holds. The callbacks that can make done() true signal the loop, which wakes the wait at once.
template <typename Done> bool waitLocked(pa_threaded_mainloop* loop, Done done) {
    struct Deadline {
        pa_threaded_mainloop* loop;
        bool passed = false;
    } deadline{loop};
    pa_mainloop_api* const api = pa_threaded_mainloop_get_api(loop);
    timeval when{};
    pa_timeval_add(pa_gettimeofday(&when),
                   std::chrono::duration_cast<std::chrono::microseconds>(kAnswerTimeout).count());
    pa_time_event* const timer = api->time_new(
        api, &when,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
            auto* const reached = static_cast<Deadline*>(data);
            reached->passed = true;
            pa_threaded_mainloop_signal(reached->loop, 0);
        },
        &deadline);
    bool ok = done();
    while (!ok && !deadline.passed) {
        pa_threaded_mainloop_wait(loop);
        ok = done();
    }
    api->time_free(timer);
    return ok;
}

// One connection to the server and the main loop thread that serves it and its streams.
class Connection {
public:
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    std::atomic<bool> failed{false};
    // The server is PulseAudio itself, which takes back what it had mixed of a stream ahead of
    // the sink when that is written again; PipeWire's server does not (see rampDown()). Under the
    // loop's lock.
    bool takesBackMixed = false;

    // The stream of the last output, kept for the next output of its sample format: corked and
    // emptied, or, after a track heard to its end, running (see watchTail()). A new stream takes
    // PipeWire's server 30 to 50 ms to make (PulseAudio about 1 ms), which a track change or
    // Next would wait for in silence. Under the loop's lock.
    pa_stream* spare = nullptr;
    pa_sample_spec spareFormat{};

    // A stream that still holds the last few milliseconds of a track that was heard to its end,
    // when a server ran short of a whole cycle's worth (pipewire-pulse plays no partial cycle of
    // a stream with a prebuffer unless it drains). The next track written behind them plays them
    // out first, as it should; when none follows within kStaleTailUs, a drain plays them out
    // alone, so that they cannot come in front of a track played later. Loop's lock held.
    void watchTail(pa_stream* stream) {
        forgetTail(tail);
        tail = pa_stream_ref(stream);
        pa_mainloop_api* const api = pa_threaded_mainloop_get_api(loop);
        timeval when{};
        pa_timeval_add(pa_gettimeofday(&when), kStaleTailUs);
        if (tailTimer) {
            api->time_restart(tailTimer, &when);
        } else {
            tailTimer = api->time_new(api, &when, &Connection::tailGrewStale, this);
        }
    }

    // Loop's lock held: `stream` was written to, flushed or is going; its tail is no concern.
    void forgetTail(pa_stream* stream) {
        if (!tail || stream != tail) {
            return;
        }
        pa_stream_unref(std::exchange(tail, nullptr));
        pa_threaded_mainloop_get_api(loop)->time_restart(tailTimer, nullptr);
    }

    // Starts a connection and waits until the server has taken it (or refused it): local work,
    // no answer of the server's is waited for. Null with the reason in `why`.
    static std::shared_ptr<Connection> start(QString& why) {
        auto connection = std::make_shared<Connection>();
        connection->loop = pa_threaded_mainloop_new();
        if (!connection->loop) {
            why = QStringLiteral("libpulse hat keine Hauptschleife");
            return nullptr;
        }
        pa_threaded_mainloop_lock(connection->loop);
        connection->context =
            pa_context_new(pa_threaded_mainloop_get_api(connection->loop), "Pellamor");
        if (!connection->context) {
            pa_threaded_mainloop_unlock(connection->loop);
            why = QStringLiteral("libpulse hat keinen Kontext");
            return nullptr;
        }
        pa_context_set_state_callback(connection->context, &Connection::stateChanged,
                                      connection.get());
        bool ok = pa_context_connect(connection->context, nullptr, PA_CONTEXT_NOAUTOSPAWN,
                                     nullptr) >= 0 &&
                  pa_threaded_mainloop_start(connection->loop) >= 0;
        ok = ok && waitLocked(connection->loop, [&] {
                 const pa_context_state_t state = pa_context_get_state(connection->context);
                 return state != PA_CONTEXT_UNCONNECTED && state != PA_CONTEXT_CONNECTING;
             });
        ok = ok && PA_CONTEXT_IS_GOOD(pa_context_get_state(connection->context));
        if (!ok) {
            why = connection->reason();
        }
        pa_threaded_mainloop_unlock(connection->loop);
        return ok ? connection : nullptr;
    }

    // Waits for the server's answer, at most kAnswerTimeout. False with the reason in `why`; a
    // connection that is still waiting for its answer stays good, and a later call waits on.
    bool awaitReady(QString& why) {
        pa_threaded_mainloop_lock(loop);
        const bool ok =
            waitLocked(loop,
                       [&] {
                           const pa_context_state_t state = pa_context_get_state(context);
                           return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
                       }) &&
            pa_context_get_state(context) == PA_CONTEXT_READY;
        if (!ok) {
            why = reason();
        }
        pa_threaded_mainloop_unlock(loop);
        return ok;
    }

    bool isReady() {
        pa_threaded_mainloop_lock(loop);
        const bool ready = pa_context_get_state(context) == PA_CONTEXT_READY;
        pa_threaded_mainloop_unlock(loop);
        return ready;
    }

    // Loop's lock held.
    QString reason() const {
        const int error = pa_context_errno(context);
        return error != PA_OK ? QString::fromUtf8(pa_strerror(error))
                              : QStringLiteral("der Sound-Server antwortet nicht");
    }

    ~Connection() {
        if (loop) {
            pa_threaded_mainloop_stop(loop); // not locked: it joins the main loop's thread
        }
        if (tailTimer) {
            forgetTail(tail);
            pa_threaded_mainloop_get_api(loop)->time_free(tailTimer);
        }
        dropSpare();
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop) {
            pa_threaded_mainloop_free(loop);
        }
    }

    // Loop's lock held, or the loop stopped.
    void dropSpare() {
        if (spare) {
            forgetTail(spare);
            pa_stream_disconnect(spare);
            pa_stream_unref(spare);
            spare = nullptr;
        }
    }

    // Loop's lock held: the spare stream if it has `format` and still plays to the server,
    // else null (and an unfit spare goes).
    pa_stream* takeSpare(const pa_sample_spec& format) {
        pa_stream* const taken = spare;
        if (!taken) {
            return nullptr;
        }
        spare = nullptr;
        if (pa_stream_get_state(taken) == PA_STREAM_READY &&
            pa_sample_spec_equal(&format, &spareFormat)) {
            return taken;
        }
        forgetTail(taken);
        pa_stream_disconnect(taken);
        pa_stream_unref(taken);
        return nullptr;
    }

private:
    pa_stream* tail = nullptr; // see watchTail()
    pa_time_event* tailTimer = nullptr;

    static void tailGrewStale(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
        auto* const connection = static_cast<Connection*>(self);
        pa_stream* const stream = connection->tail;
        if (stream && pa_stream_get_state(stream) == PA_STREAM_READY) {
            if (pa_operation* const drain = pa_stream_drain(stream, nullptr, nullptr)) {
                pa_operation_unref(drain);
            }
        }
        connection->forgetTail(stream);
    }

    static void stateChanged(pa_context* context, void* self) {
        auto* const connection = static_cast<Connection*>(self);
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
            connection->failed.store(true);
        } else if (pa_context_get_state(context) == PA_CONTEXT_READY) {
            if (pa_operation* const asked =
                    pa_context_get_server_info(context, &Connection::serverTold, connection)) {
                pa_operation_unref(asked);
            }
        }
        pa_threaded_mainloop_signal(connection->loop, 0); // a wait for the connection ends
    }

    static void serverTold(pa_context*, const pa_server_info* info, void* self) {
        static_cast<Connection*>(self)->takesBackMixed =
            info && info->server_name && std::string(info->server_name) == "pulseaudio";
    }
};

// The connection the next output uses; a failed one is replaced at the next open().
std::mutex connecting;
std::shared_ptr<Connection> current;

// `connecting` held: the connection, started if there is none (or it failed).
std::shared_ptr<Connection> startedLocked(QString& why) {
    if (!current || current->failed.load()) {
        current.reset();
        current = Connection::start(why);
    }
    return current;
}

uint32_t bytesFor(int milliseconds, const pa_sample_spec& format) {
    return static_cast<uint32_t>(pa_usec_to_bytes(pa_usec_t(milliseconds) * 1000, &format));
}

class PulseAudioOutput final : public AudioOutput {
public:
    PulseAudioOutput(std::shared_ptr<Connection> connection, int rate, int channels,
                     AudioSource& source)
        : connection_(std::move(connection)), source_(source), rate_(rate), channels_(channels),
          written_(rate * channels * kWrittenTailMs / 1000),
          rewrite_(static_cast<size_t>(rate * channels * kWrittenTailMs / 1000)) {}

    // Main loop lock held. False with the reason in `why`.
    bool connect(QString& why) {
        pa_context* const context = connection_->context;
        format_ = pa_sample_spec{PA_SAMPLE_S16NE, static_cast<uint32_t>(rate_),
                                 static_cast<uint8_t>(channels_)};
        pa_mainloop_api* const api = pa_threaded_mainloop_get_api(connection_->loop);
        gainSignal_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (gainSignal_ >= 0) {
            gainEvent_ = api->io_new(api, gainSignal_, PA_IO_EVENT_INPUT,
                                     &PulseAudioOutput::gainSignalled, this);
        }
        startWriting_ = api->defer_new(api, &PulseAudioOutput::startWriting, this);
        api->defer_enable(startWriting_, 0);

        // The last output's stream, if it is of our format, at its gain (see Connection::spare).
        stream_ = connection_->takeSpare(format_);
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
        if (pa_stream_connect_playback(stream_, nullptr, &attributes, flags, &volume, nullptr) <
            0) {
            why = QString::fromUtf8(pa_strerror(pa_context_errno(context)));
            return false;
        }
        source_.awaitingServer();
        const bool answered = waitLocked(connection_->loop, [this] {
            const pa_stream_state_t state = pa_stream_get_state(stream_);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        });
        if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
            const int error = pa_context_errno(context);
            why = !answered
                      ? QStringLiteral("der Sound-Server antwortet nicht")
                      : QString::fromUtf8(pa_strerror(error != PA_OK ? error : PA_ERR_UNKNOWN));
            return false;
        }
        return true;
    }

    ~PulseAudioOutput() override {
        pa_threaded_mainloop_lock(connection_->loop);
        pa_mainloop_api* const api = pa_threaded_mainloop_get_api(connection_->loop);
        if (stream_) {
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_set_write_callback(stream_, nullptr, nullptr);
            pa_stream_set_latency_update_callback(stream_, nullptr, nullptr);
            pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
            const bool playedOut = drain_ == Drain::Done;
            forgetDrain();
            if (!lost() && pa_stream_get_state(stream_) == PA_STREAM_READY) {
                // What the stream still held of a track cut short goes unheard, and the stream
                // waits for the next output (see Connection::spare). A track heard to its end
                // left at most its last few milliseconds, which the next track plays out (see
                // Connection::watchTail()); the stream is left running (see setRunning()).
                if (!playedOut) {
                    connection_->forgetTail(stream_);
                    if (pa_operation* const flush = pa_stream_flush(stream_, nullptr, nullptr)) {
                        pa_operation_unref(flush);
                    }
                    cork(true);
                }
                connection_->dropSpare();
                connection_->spare = stream_;
                connection_->spareFormat = format_;
            } else {
                connection_->forgetTail(stream_);
                pa_stream_disconnect(stream_);
                pa_stream_unref(stream_);
            }
        }
        if (endFallback_) {
            api->time_free(endFallback_);
        }
        if (gainEvent_) {
            api->io_free(gainEvent_);
        }
        if (startWriting_) {
            api->defer_free(startWriting_);
        }
        if (askAgain_) {
            api->time_free(askAgain_);
        }
        if (corkDue_) {
            api->time_free(corkDue_);
        }
        if (timingForRamp_) {
            pa_operation_cancel(timingForRamp_);
            pa_operation_unref(timingForRamp_);
        }
        pa_threaded_mainloop_unlock(connection_->loop);
        if (gainSignal_ >= 0) {
            ::close(gainSignal_);
        }
    }

    void setRunning(bool running) override {
        pa_threaded_mainloop_lock(connection_->loop);
        if (running != running_ && !lost()) {
            // A gain set just before reaches the server ahead of the start.
            applyGain();
            restamp();
            running_ = running;
            {
                const std::lock_guard lock(clockMutex_);
                const Clock::time_point now = Clock::now();
                if (clockRuns_) {
                    ranSeconds_ += std::chrono::duration<double>(now - ranSince_).count();
                }
                ranSince_ = now;
                clockRuns_ = running;
            }
            // A stream played out to the end holds nothing to hold back: left running, as
            // PipeWire takes tens of milliseconds to start a corked stream again, which the
            // next track would wait for.
            if (running) {
                resumeRamped();
                cork(false);
            } else if (drain_ != Drain::Done) {
                pauseRamped();
            }
            // The end of a paused track is not given up on while it stands still: its fallback
            // counts again from the start.
            if (drain_ == Drain::Awaited) {
                if (running) {
                    drain_ = Drain::None;
                    awaitEnd();
                } else if (endFallback_) {
                    pa_threaded_mainloop_get_api(connection_->loop)
                        ->time_restart(endFallback_, nullptr);
                }
            }
            // Requests the server made while the stream stood still went unanswered.
            pa_threaded_mainloop_get_api(connection_->loop)
                ->defer_enable(startWriting_, running ? 1 : 0);
        }
        pa_threaded_mainloop_unlock(connection_->loop);
    }

    void dropQueued() override {
        pa_threaded_mainloop_lock(connection_->loop);
        // A track heard to its end left nothing to drop but, at most, a last few milliseconds
        // that belong in front of what follows (see Connection::watchTail()).
        if (!lost() && drain_ != Drain::Done) {
            connection_->forgetTail(stream_);
            if (pa_operation* const flush = pa_stream_flush(stream_, nullptr, nullptr)) {
                pa_operation_unref(flush);
            }
            written_.clear(); // nothing of it is queued now
            resumeSamples_ = 0;
            const std::lock_guard lock(clockMutex_);
            unheardAtStamp_ = 0.0;
            stamp_ = Clock::now();
            playedOut_ = true;
            forgetWrittenLocked();
        }
        pa_threaded_mainloop_unlock(connection_->loop);
    }

    bool lost() const override { return lost_.load() || connection_->failed.load(); }

    bool setGain(float gain) override {
        gain_.store(gain);
        if (gainSignal_ >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(gainSignal_, &one, sizeof one);
        }
        return true;
    }

    int64_t unheardFrames() const override {
        const std::lock_guard lock(clockMutex_);
        const Clock::time_point now = Clock::now();
        double seconds = unheardAtStamp_;
        if (clockRuns_) {
            seconds -= std::chrono::duration<double>(now - stamp_).count();
        }
        seconds = std::max(seconds, leastUnheardLocked(now));
        const int64_t frames = seconds > 0 ? static_cast<int64_t>(seconds * rate_) : 0;
        // The count by the clock can reach 0 ahead of a server that is behind (see awaitEnd()).
        return playedOut_ ? frames : std::max<int64_t>(frames, 1);
    }

private:
    static pa_volume_t volumeFor(float gain) {
        return gain <= 0.0f ? PA_VOLUME_MUTED : pa_sw_volume_from_linear(std::min(gain, 1.0f));
    }

    // Main loop lock held. Sends the gain to the server when it changed.
    void applyGain() {
        const float gain = gain_.load();
        if (gain == appliedGain_ || !stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) {
            return;
        }
        appliedGain_ = gain;
        pa_cvolume volume;
        pa_cvolume_set(&volume, static_cast<unsigned>(channels_), volumeFor(gain));
        if (pa_operation* const set = pa_context_set_sink_input_volume(
                connection_->context, pa_stream_get_index(stream_), &volume, nullptr, nullptr)) {
            pa_operation_unref(set);
        }
    }

    // Main loop lock held.
    void cork(bool corked) {
        if (pa_operation* const done = pa_stream_cork(stream_, corked ? 1 : 0, nullptr, nullptr)) {
            pa_operation_unref(done);
        }
    }

    // Main loop lock held, the output just paused. The stream holds what the server has not yet
    // played: from a little ahead of what is heard, it is written again, ramped down to silence,
    // and the stream is corked once that has been heard (a cork alone cuts the sound at once, a
    // click). What the ramp took out is written again, ramped up, when play resumes. This needs
    // the stream's read and write index; where they are not known (just after a resume), the
    // server is asked for them first, and the stream plays on meanwhile.
    void pauseRamped() {
        if (drain_ == Drain::Asked) {
            cork(true); // the server is playing out the last samples anyway
            return;
        }
        const pa_timing_info* const timing = pa_stream_get_timing_info(stream_);
        if (timing && !timing->write_index_corrupt && !timing->read_index_corrupt) {
            rampDown(*timing);
            return;
        }
        if (!timingForRamp_) {
            timingForRamp_ =
                pa_stream_update_timing_info(stream_, &PulseAudioOutput::timedForRamp, this);
        }
        if (!timingForRamp_) {
            cork(true);
        }
    }

    static void timedForRamp(pa_stream* stream, int success, void* self) {
        auto* const output = static_cast<PulseAudioOutput*>(self);
        pa_operation_unref(std::exchange(output->timingForRamp_, nullptr));
        if (output->running_) {
            return; // resumed meanwhile
        }
        const pa_timing_info* const timing = pa_stream_get_timing_info(stream);
        if (success && timing && !timing->write_index_corrupt && !timing->read_index_corrupt) {
            output->rampDown(*timing);
        } else {
            output->cork(true);
        }
    }

    // Main loop lock held: see pauseRamped().
    void rampDown(const pa_timing_info& timing) {
        const int64_t frameBytes = static_cast<int64_t>(sizeof(int16_t)) * channels_;
        // Where the server reads the stream now, and where the sink plays it.
        int64_t read = timing.read_index;
        if (timing.playing) {
            read +=
                static_cast<int64_t>(pa_usec_to_bytes(pa_timeval_age(&timing.timestamp), &format_));
        }
        const int64_t heard =
            read - static_cast<int64_t>(pa_usec_to_bytes(timing.sink_usec, &format_));
        // PulseAudio mixes ahead, and takes back what is written again, so the ramp can begin
        // just ahead of what is heard. PipeWire's server has taken what it read: the ramp begins
        // ahead of that.
        int64_t from =
            (connection_->takesBackMixed ? heard : read) + bytesFor(kRampLeadMs, format_);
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
        if (pa_stream_write(stream_, rewrite_.data(),
                            static_cast<size_t>(samples) * sizeof(int16_t), nullptr, from,
                            PA_SEEK_ABSOLUTE) < 0) {
            cork(true);
            return;
        }
        resumeSamples_ = samples - rampFrames * channels_;
        {
            // What is unheard now is what play resumes with, behind its silence (see
            // resumeRamped()); the rest is heard, or silence.
            const std::lock_guard lock(clockMutex_);
            forgetWrittenLocked();
            writtenSeconds_ = static_cast<double>(resumeSamples_ / channels_ + resumePadFrames()) /
                              static_cast<double>(rate_);
            unheardAtStamp_ = writtenSeconds_;
            stamp_ = Clock::now();
            playedOut_ = resumeSamples_ == 0 && playedOut_;
        }
        const int64_t untilRampHeard = from + static_cast<int64_t>(rampFrames) * frameBytes - heard;
        pa_mainloop_api* const api = pa_threaded_mainloop_get_api(connection_->loop);
        timeval when{};
        pa_timeval_add(pa_gettimeofday(&when),
                       pa_bytes_to_usec(static_cast<uint64_t>(std::max<int64_t>(0, untilRampHeard)),
                                        &format_) +
                           kCorkAfterRampUs);
        if (corkDue_) {
            api->time_restart(corkDue_, &when);
        } else {
            corkDue_ = api->time_new(api, &when, &PulseAudioOutput::corkNow, this);
        }
    }

    static void corkNow(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* self) {
        auto* const output = static_cast<PulseAudioOutput*>(self);
        api->time_restart(event, nullptr);
        if (!output->running_) {
            output->cork(true);
        }
    }

    // The silence that play resumes behind after a ramped pause: counted as unheard from the
    // pause on, so that the position does not go back when play resumes.
    int resumePadFrames() const { return rate_ * kRampLeadMs / 1000; }

    // Main loop lock held, the output just started: after a ramped pause, what the ramp took out
    // of the stream is written again where the server stands, ramped up.
    void resumeRamped() {
        pa_mainloop_api* const api = pa_threaded_mainloop_get_api(connection_->loop);
        if (corkDue_) {
            api->time_restart(corkDue_, nullptr);
        }
        if (timingForRamp_) {
            pa_operation_cancel(timingForRamp_);
            pa_operation_unref(std::exchange(timingForRamp_, nullptr));
        }
        const int samples = std::exchange(resumeSamples_, 0);
        if (samples <= 0 || samples > written_.size()) {
            return;
        }
        // Behind a little silence: starting the stream, the server takes back what it had mixed
        // ahead of the sink without it, and what a reader of the sink had been given of that is
        // not given again, so the ramp would be cut.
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
        {
            const std::lock_guard lock(clockMutex_);
            forgetWrittenLocked();
            writtenSeconds_ = static_cast<double>((pad + samples) / channels_) / rate_;
            unheardAtStamp_ = writtenSeconds_;
            stamp_ = Clock::now();
            playedOut_ = false;
        }
        // The write index is known again once the server has said where it stands.
        if (pa_operation* const update = pa_stream_update_timing_info(stream_, nullptr, nullptr)) {
            pa_operation_unref(update);
        }
    }

    // Main loop lock held: our callbacks on stream_.
    void listen() {
        pa_stream_set_state_callback(stream_, &PulseAudioOutput::stateChanged, this);
        pa_stream_set_write_callback(stream_, &PulseAudioOutput::writeRequested, this);
        pa_stream_set_latency_update_callback(stream_, &PulseAudioOutput::latencyUpdated, this);
        pa_stream_set_underflow_callback(stream_, &PulseAudioOutput::underflowed, this);
    }

    // Main loop lock held: writes what the server asked for, from the source.
    void write(size_t wanted) {
        if (!running_ || lost()) {
            return;
        }
        if (!source_.ended()) {
            if (drain_ != Drain::None) {
                forgetDrain(); // played again from the start
            }
        } else if (drain_ != Drain::Done) {
            // Nothing after the last sample until the server has played it out (see awaitEnd()).
            awaitEnd();
            return;
        } else {
            seeTheEnd();
            return;
        }
        const size_t frameBytes = sizeof(int16_t) * static_cast<size_t>(channels_);
        // Only what the source has now: the rest is asked for again in a few milliseconds,
        // rather than filled with silence that would be heard as a gap.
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
            {
                // Unheard from the moment they are handed over, so that the source, which
                // looks for its end within fill(), cannot find the end of a track that fits in
                // one write heard before a sample of it was, and so that a position read while
                // this thread stands between the two (a busy machine) does not count them heard.
                const std::lock_guard lock(clockMutex_);
                playedOut_ = false;
                const std::size_t frames = bytes / frameBytes;
                writtenSeconds_ += static_cast<double>(frames) / rate_;
            }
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
            connection_->forgetTail(stream_);
        }
        if (shortOfSamples) {
            if (source_.ended()) {
                awaitEnd(); // that was the last sample
            } else {
                askAgainSoon();
            }
        }
        const Clock::time_point now = Clock::now();
        if (now - timingAsked_ >= kTimingInterval) {
            timingAsked_ = now;
            if (pa_operation* const update =
                    pa_stream_update_timing_info(stream_, nullptr, nullptr)) {
                pa_operation_unref(update);
            }
        }
    }

    // Main loop lock held: what is queued but not yet heard, from the server's timing, now. Until
    // the server has reported any, the estimate so far plus what was just written.
    void restamp(double justWritten = 0.0) {
        pa_usec_t latency = 0;
        int negative = 0;
        const bool known = pa_stream_get_latency(stream_, &latency, &negative) == 0;
        const double estimate = static_cast<double>(unheardFrames()) / rate_ + justWritten;
        const std::lock_guard lock(clockMutex_);
        unheardAtStamp_ = known ? (negative ? 0.0 : static_cast<double>(latency) / 1e6) : estimate;
        stamp_ = Clock::now();
    }

    // clockMutex_ held. What is unheard at least: all that was written, less the time the
    // stream has run since; the server cannot have played more. The server's own report can say
    // less right after a track takes over a stream that stood empty (played out, running) between
    // two tracks: PulseAudio counts its read index on through such an underrun, past all that
    // was written, and rewinds only once new data comes, so for a while it reports less queued
    // than was written, or nothing at all, and the position ran up to the whole buffer (300 ms)
    // ahead of the sound.
    double leastUnheardLocked(Clock::time_point now) const {
        double ran = ranSeconds_;
        if (clockRuns_) {
            ran += std::chrono::duration<double>(now - ranSince_).count();
        }
        return writtenSeconds_ - ran;
    }

    // clockMutex_ held: what was written has been played or dropped.
    void forgetWrittenLocked() {
        writtenSeconds_ = 0.0;
        ranSeconds_ = 0.0;
        ranSince_ = Clock::now();
    }

    static void stateChanged(pa_stream* stream, void* self) {
        auto* const output = static_cast<PulseAudioOutput*>(self);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (!PA_STREAM_IS_GOOD(state)) {
            output->lost_.store(true);
        } else if (state == PA_STREAM_READY) {
            output->applyGain();
        }
        pa_threaded_mainloop_signal(output->connection_->loop, 0); // a wait for the stream ends
    }

    // Main loop lock held, the source's last sample written. Its end is heard once the server
    // has played all the stream holds: a count by the clock alone can run ahead of a server
    // slowed by a busy machine, and what it still held would be dropped with the next track.
    // The server tells so by itself when the stream runs short (an underflow); the stream is
    // then not stopped, so the next track, written behind, plays at the server's next cycle.
    // (A drain tells so as well, but the server then stops the stream, and the next track
    // waits for it to start again: about 10 ms more silence at each change.) Only where the
    // server does not say so in time (a stream that ran short already before the last sample,
    // or a track too short to start the server's playback) is it asked to drain.
    //
    // Nothing is written after the last sample, so the stream holds no silence when the next
    // track takes it over: emptying it of silence by a flush would cost nothing on PulseAudio,
    // but pipewire-pulse then goes on counting what was dropped as queued and asks for too
    // little for as long as the stream lives, leaving it a few milliseconds from a dropout.
    void awaitEnd() {
        if (drain_ != Drain::None) {
            return;
        }
        drain_ = Drain::Awaited;
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream_, &latency, &negative) != 0 || negative) {
            latency = static_cast<pa_usec_t>(kTargetMs) * 1000;
        }
        pa_mainloop_api* const api = pa_threaded_mainloop_get_api(connection_->loop);
        timeval when{};
        pa_timeval_add(pa_gettimeofday(&when), latency + kEndFallbackUs);
        if (endFallback_) {
            api->time_restart(endFallback_, &when);
        } else {
            endFallback_ = api->time_new(api, &when, &PulseAudioOutput::endFallbackDue, this);
        }
    }

    // The server ran short. An underflow it reported before the last samples reached it is no
    // end: where it stands is asked for first.
    static void underflowed(pa_stream* stream, void* self) {
        auto* const output = static_cast<PulseAudioOutput*>(self);
        // A paused stream that runs dry plays out its ramp down; its end is not heard.
        if (output->drain_ != Drain::Awaited || output->checkingEnd_ || !output->running_) {
            return;
        }
        output->checkingEnd_ =
            pa_stream_update_timing_info(stream, &PulseAudioOutput::endChecked, output);
    }

    static void endChecked(pa_stream* stream, int success, void* self) {
        auto* const output = static_cast<PulseAudioOutput*>(self);
        pa_operation_unref(std::exchange(output->checkingEnd_, nullptr));
        const pa_timing_info* const timing = pa_stream_get_timing_info(stream);
        if (!success || !timing || timing->write_index_corrupt || timing->read_index_corrupt ||
            output->drain_ != Drain::Awaited || !output->running_) {
            return; // the fallback decides
        }
        // Less than one of the server's requests left: all it plays before more comes.
        const int64_t left = timing->write_index - timing->read_index;
        const pa_buffer_attr* const attributes = pa_stream_get_buffer_attr(stream);
        const int64_t request = std::max<int64_t>(attributes ? attributes->minreq : 0,
                                                  bytesFor(kRequestMs, output->format_));
        if (left >= request) {
            return;
        }
        if (left > 0) {
            output->connection_->watchTail(stream);
        }
        output->endHeard();
    }

    static void endFallbackDue(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
        auto* const output = static_cast<PulseAudioOutput*>(self);
        if (output->drain_ == Drain::Awaited) {
            output->drain();
        }
    }

    // Main loop lock held: the server is asked to play out all the stream holds and say so.
    void drain() {
        drain_ = Drain::Asked;
        draining_ = pa_stream_drain(stream_, &PulseAudioOutput::drained, this);
        if (!draining_) {
            // Not asked: the count by the clock decides.
            drain_ = Drain::Done;
            {
                const std::lock_guard lock(clockMutex_);
                playedOut_ = true;
                forgetWrittenLocked();
            }
            seeTheEnd();
        }
    }

    // Main loop lock held: the end of the source is no longer waited for.
    void forgetDrain() {
        for (pa_operation** pending : {&draining_, &checkingEnd_}) {
            if (*pending) {
                pa_operation_cancel(*pending);
                pa_operation_unref(std::exchange(*pending, nullptr));
            }
        }
        if (endFallback_) {
            pa_threaded_mainloop_get_api(connection_->loop)->time_restart(endFallback_, nullptr);
        }
        drain_ = Drain::None;
    }

    static void drained(pa_stream*, int, void* self) {
        auto* const output = static_cast<PulseAudioOutput*>(self);
        pa_operation_unref(std::exchange(output->draining_, nullptr));
        output->endHeard();
    }

    // Main loop lock held: the server has played all the source's samples.
    void endHeard() {
        forgetDrain();
        drain_ = Drain::Done;
        {
            // Whatever the clock says. What the sink itself still holds of the track is not
            // waited for: the next track plays through this stream, behind it.
            const std::lock_guard lock(clockMutex_);
            playedOut_ = true;
            unheardAtStamp_ = 0.0;
            stamp_ = Clock::now();
            forgetWrittenLocked();
        }
        seeTheEnd();
    }

    // Main loop lock held, the stream played out: the source is asked for no samples, which
    // lets it see its end heard; while the output still runs, again shortly. That goes on
    // whether or not the source has been played again meanwhile (a repeat, from the thread that
    // took the end's notification): a stream that ran empty gets no more requests from the
    // server, so a source rewound between the call above and a look at ended() would
    // otherwise never be asked for its samples again.
    void seeTheEnd() {
        int16_t none = 0;
        source_.fill(&none, 0);
        if (running_) {
            askAgainSoon();
        }
    }

    // Main loop lock held.
    void askAgainSoon() {
        pa_mainloop_api* const api = pa_threaded_mainloop_get_api(connection_->loop);
        timeval when{};
        pa_timeval_add(pa_gettimeofday(&when), kAskAgainUs);
        if (askAgain_)
            api->time_restart(askAgain_, &when);
        else
            askAgain_ = api->time_new(api, &when, &PulseAudioOutput::askedAgain, this);
    }

    static void askedAgain(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
        auto* const output = static_cast<PulseAudioOutput*>(self);
        const size_t writable = pa_stream_writable_size(output->stream_);
        if (writable != static_cast<size_t>(-1))
            output->write(writable);
    }

    static void writeRequested(pa_stream*, size_t bytes, void* self) {
        static_cast<PulseAudioOutput*>(self)->write(bytes);
    }

    static void latencyUpdated(pa_stream*, void* self) {
        static_cast<PulseAudioOutput*>(self)->restamp();
    }

    static void startWriting(pa_mainloop_api* api, pa_defer_event* event, void* self) {
        api->defer_enable(event, 0);
        auto* const output = static_cast<PulseAudioOutput*>(self);
        const size_t writable = pa_stream_writable_size(output->stream_);
        if (writable != static_cast<size_t>(-1)) {
            output->write(writable);
        }
    }

    static void gainSignalled(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t,
                              void* self) {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(fd, &count, sizeof count);
        static_cast<PulseAudioOutput*>(self)->applyGain();
    }

    const std::shared_ptr<Connection> connection_;
    AudioSource& source_;
    const int rate_;
    const int channels_;

    pa_sample_spec format_{};
    pa_stream* stream_ = nullptr;            // under the main loop's lock, as is everything here
    pa_defer_event* startWriting_ = nullptr; // but the atomics and what clockMutex_ guards
    pa_io_event* gainEvent_ = nullptr;
    pa_time_event* askAgain_ = nullptr; // a write that found the source short, tried again
    // Where the stream stands with the end of the source (see awaitEnd()): not there, its last
    // sample written and the server's underflow awaited (checkingEnd_ while one is looked
    // into, endFallback_ to stop waiting), the server asked to drain (draining_), or done.
    enum class Drain { None, Awaited, Asked, Done };
    Drain drain_ = Drain::None;
    pa_operation* checkingEnd_ = nullptr;
    pa_time_event* endFallback_ = nullptr;
    pa_operation* draining_ = nullptr;
    Clock::time_point timingAsked_; // when the server was last asked for the stream's timing
    int gainSignal_ = -1;           // setGain() wakes the main loop through it, without its lock
    bool running_ = false;
    std::atomic<bool> lost_{false};
    std::atomic<float> gain_{1.0f};
    // The gain the server has, or has been sent; kUnknownGain for a stream taken over from
    // another output, which the first start sends it.
    float appliedGain_ = kUnknownGain;

    mutable std::mutex clockMutex_; // a leaf: nothing else is taken while it is held
    double unheardAtStamp_ = 0.0;   // seconds queued at stamp_
    Clock::time_point stamp_ = Clock::now();
    bool clockRuns_ = false; // the queue drains from stamp_ on
    // Seconds written since the stream last held nothing of ours, and run since then (the run
    // under way from ranSince_ not counted): see leastUnheardLocked().
    double writtenSeconds_ = 0.0;
    double ranSeconds_ = 0.0;
    Clock::time_point ranSince_ = Clock::now();
    // The server has played all of the source's samples it was given (or they were dropped):
    // until then at least one frame counts as unheard, whatever the clock says.
    bool playedOut_ = true;

    // What this output wrote to the stream, newest last, ending at the stream's write index, and
    // room to write some of it again (see rampDown()).
    WrittenTail written_;
    std::vector<int16_t> rewrite_;
    // Samples at the end of written_ that a ramped pause took out of the stream: written again,
    // ramped up, when play resumes.
    int resumeSamples_ = 0;
    pa_time_event* corkDue_ = nullptr;      // corks the stream once the ramp down was heard
    pa_operation* timingForRamp_ = nullptr; // a pause waits for the stream's indices
};

} // namespace

PulseAudioBackend& PulseAudioBackend::instance() {
    static PulseAudioBackend backend;
    return backend;
}

bool PulseAudioBackend::connect() {
    const std::lock_guard lock(connecting);
    QString ignored;
    return startedLocked(ignored) != nullptr;
}

void PulseAudioBackend::prepare() {
    connect();
}

std::unique_ptr<AudioOutput> PulseAudioBackend::open(int rate, int channels, AudioSource& source) {
    std::unique_lock lock(connecting, std::try_to_lock);
    if (!lock.owns_lock()) {
        source.awaitingServer(); // another open waits for the server's answer
        lock.lock();
    }
    QString why;
    std::shared_ptr<Connection> connection = startedLocked(why);
    if (!connection) {
        failToOpen(why);
    }
    if (!connection->isReady()) {
        source.awaitingServer();
        if (!connection->awaitReady(why)) {
            failToOpen(why);
        }
    }
    auto output = std::make_unique<PulseAudioOutput>(connection, rate, channels, source);
    pa_threaded_mainloop_lock(connection->loop);
    const bool connected = output->connect(why);
    pa_threaded_mainloop_unlock(connection->loop);
    if (!connected) {
        failToOpen(why);
    }
    return output;
}
