#include "PulseAudioBackend.h"

#include "EMCIDeviceError.h"
#include "PulseAudioOutput.h"
#include "PulseConnection.h"

#include <QString>

#include <memory>
#include <mutex>

namespace {

[[noreturn]] void failToOpen(const QString& reason) {
    throw EMCIDeviceError(
        QStringLiteral("Das Audiogerät kann nicht geöffnet werden: %1").arg(reason).toStdString());
}

// The connection the next output uses; a failed one is replaced at the next open().
std::mutex connecting;
std::shared_ptr<PulseConnection> current;

// `connecting` held: the connection, started if there is none (or it failed).
std::shared_ptr<PulseConnection> startedLocked(QString& why) {
    if (!current || current->failed()) {
        current.reset();
        current = PulseConnection::start(why);
    }
    return current;
}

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
    std::shared_ptr<PulseConnection> connection = startedLocked(why);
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
    bool connected = false;
    {
        const PulseLoopLock loopLock(connection->loop());
        connected = output->connect(why);
    }
    if (!connected) {
        failToOpen(why);
    }
    return output;
}
