#pragma once
#include "PulseSpareStream.h"

#include <QString>
#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

// How long the server has to answer a connection or a new stream.
constexpr std::chrono::microseconds kPulseAnswerTimeout = std::chrono::seconds(1);

// One connection of the PulseAudio client to the server, and the main loop thread that serves it
// and its streams.
//
// Threads: start(), awaitReady() and isReady() from any thread, without the loop's lock; the
// rest with it held (on the loop's thread, or an owner's thread that took it). failed() from any.
class PulseConnection {
public:
    // Starts a connection and waits until the server has taken it (or refused it): local work,
    // no answer of the server's is waited for. Null with the reason in `why`.
    static std::shared_ptr<PulseConnection> start(QString& why);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Waits for the server's answer, at most kPulseAnswerTimeout. False with the reason in
    // `why`; a connection that is still waiting for its answer stays good, and a later call
    // waits on.
    bool awaitReady(QString& why);
    bool isReady();

    // The server went away, or refused us: every stream of this connection is lost.
    bool failed() const { return failed_.load(); }
    // Why the connection or a stream failed.
    QString reason() const;

    pa_threaded_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }
    PulseSpareStream& spare() { return *spare_; }
    // The server is PulseAudio itself, which takes back what it had mixed of a stream ahead of
    // the sink when that is written again; PipeWire's server does not (see
    // PulseAudioOutput::rampDown()). Known once awaitReady() is true; under the loop's lock.
    bool takesBackMixed() const { return takesBackMixed_; }

private:
    PulseConnection() = default;
    static void stateChanged(pa_context* context, void* self);
    static void serverTold(pa_context*, const pa_server_info* info, void* self);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    std::atomic<bool> failed_{false};
    bool takesBackMixed_ = false;
    bool serverAsked_ = false;
    std::optional<PulseSpareStream> spare_; // goes before the loop it runs on
};
