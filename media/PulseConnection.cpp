/*
 * Opens a client context on a threaded main loop and follows it until the server is ready or
 * refuses. start() returns once the attempt is past its first step; awaitReady() waits for the
 * rest and then asks which server it is. Both sleep in waitLocked(), and stateChanged(), on the
 * loop's thread, wakes them at a change of state. The destructor stops that thread before it takes
 * the rest apart.
 */
#include "PulseConnection.h"

#include <string>
#include <utility>

namespace {

// Also true for a failed or ended context, so start() still has to test PA_CONTEXT_IS_GOOD;
// PA_CONTEXT_AUTHORIZING is already enough to end its wait.
bool answered(pa_context_state_t state) {
    return state != PA_CONTEXT_UNCONNECTED && state != PA_CONTEXT_CONNECTING;
}

} // namespace

std::shared_ptr<PulseConnection> PulseConnection::start(QString& why) {
    std::shared_ptr<PulseConnection> connection(new PulseConnection);
    connection->loop_ = pa_threaded_mainloop_new();
    if (!connection->loop_) {
        why = QStringLiteral("libpulse hat keine Hauptschleife");
        return nullptr;
    }
    connection->spare_.emplace(connection->loop_);
    // Declared after `connection`, so an early return unlocks before the destructor runs, which
    // must stop the loop without the lock.
    const PulseLoopLock lock(connection->loop_);
    connection->context_ =
        pa_context_new(pa_threaded_mainloop_get_api(connection->loop_), "Pellamor");
    if (!connection->context_) {
        why = QStringLiteral("libpulse hat keinen Kontext");
        return nullptr;
    }
    pa_context_set_state_callback(connection->context_, &PulseConnection::stateChanged,
                                  connection.get());
    bool ok =
        pa_context_connect(connection->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
        pa_threaded_mainloop_start(connection->loop_) >= 0;
    ok = ok && waitLocked(connection->loop_, kPulseAnswerTimeout,
                          [&] { return answered(pa_context_get_state(connection->context_)); });
    ok = ok && PA_CONTEXT_IS_GOOD(pa_context_get_state(connection->context_));
    if (!ok) {
        why = connection->reason();
        return nullptr;
    }
    return connection;
}

bool PulseConnection::awaitReady(QString& why) {
    const PulseLoopLock lock(loop_);
    // A refusal ends the wait too, hence the second look at the state.
    const bool ok = waitLocked(loop_, kPulseAnswerTimeout,
                               [&] {
                                   const pa_context_state_t state = pa_context_get_state(context_);
                                   return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
                               }) &&
                    pa_context_get_state(context_) == PA_CONTEXT_READY;
    if (!ok) {
        why = reason();
    } else if (!std::exchange(serverAsked_, true)) {
        // Which server it is: its answer comes ahead of the answer to any stream asked for next.
        PulseOperation::letGo(
            pa_context_get_server_info(context_, &PulseConnection::serverTold, this));
    }
    return ok;
}

bool PulseConnection::isReady() {
    const PulseLoopLock lock(loop_);
    return pa_context_get_state(context_) == PA_CONTEXT_READY;
}

QString PulseConnection::reason() const {
    const int error = pa_context_errno(context_);
    // A wait that merely ran out may leave PA_OK here, so it has a text of its own.
    return error != PA_OK ? QString::fromUtf8(pa_strerror(error))
                          : QStringLiteral("der Sound-Server antwortet nicht");
}

PulseConnection::~PulseConnection() {
    if (loop_) {
        pa_threaded_mainloop_stop(loop_); // not locked: it joins the main loop's thread
    }
    spare_.reset();
    if (context_) {
        // Cleared first: disconnecting changes the state, which would call stateChanged() on an
        // object half taken apart.
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (loop_) {
        pa_threaded_mainloop_free(loop_);
    }
}

// Only records.
void PulseConnection::serverTold(pa_context*, const pa_server_info* info, void* self) {
    // `info` is null when the request failed; the flag is then false, and a pause's ramp begins
    // ahead of what the server has read.
    static_cast<PulseConnection*>(self)->takesBackMixed_ =
        info && info->server_name && std::string(info->server_name) == "pulseaudio";
}

// Only records and signals: a wait for the connection ends.
void PulseConnection::stateChanged(pa_context* context, void* self) {
    auto* const connection = static_cast<PulseConnection*>(self);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
        connection->failed_.store(true);
    }
    pa_threaded_mainloop_signal(connection->loop_, 0);
}
