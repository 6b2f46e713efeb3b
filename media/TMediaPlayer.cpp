/*
 * Turns the player's commands into calls on one MediaDevice, and its frame counts into
 * milliseconds. Open() gives the device a callback that queues each outcome under postedMutex_ and
 * posts an event; customEvent() takes the outcomes out on the player's thread and emits them.
 * Commands that need a device get it through openDevice(), which throws when there is none, while
 * Position() and Mode() answer without one.
 */
#include "TMediaPlayer.h"

#include "MediaDevice.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>
#include <cstring>
#include <limits>

namespace {

const QEvent::Type kOutcomesPosted = static_cast<QEvent::Type>(QEvent::registerEventType());

float gainFor(int volume) {
    const float share = static_cast<float>(volume) / 1000.0f;
    // Volume 500 gives 0.5 cubed, a gain of 0.125.
    return share * share * share;
}

TMPNotifyValues notifyValueOf(MediaDevice::Outcome outcome) {
    switch (outcome) {
    case MediaDevice::Outcome::Finished:
        return TMPNotifyValues::nvSuccessful;
    case MediaDevice::Outcome::Superseded:
        return TMPNotifyValues::nvSuperseded;
    case MediaDevice::Outcome::Aborted:
        break;
    }
    return TMPNotifyValues::nvAborted;
}

qint64 millisecondsOf(int64_t frames, int rate) {
    // Multiplied first, so that part seconds count: 33075 frames at 22050 Hz give 1500 ms. The
    // division rounds down.
    return static_cast<qint64>(frames * 1000 / rate);
}

int nextDeviceId() {
    static int lastId = 0;
    // Starts over at 1, not 0, since 0 stands for no open device. The counter has no lock, so
    // calls must come from one thread.
    lastId = lastId == std::numeric_limits<int>::max() ? 1 : lastId + 1;
    return lastId;
}

} // namespace

TMediaPlayer::TMediaPlayer(QObject* parent) : QObject(parent) {}

TMediaPlayer::~TMediaPlayer() {
    // The aborted notification this posts is discarded with the player's pending events.
    Close();
}

void TMediaPlayer::Open() {
    Close();
    try {
        device_ = std::make_unique<MediaDevice>(
            FileName, gainFor(volume_),
            [this](MediaDevice::Outcome outcome) { post(notifyValueOf(outcome)); });
    } catch (const EMCIDeviceError& error) {
        // An error that has a text goes on unchanged; one with an empty text gets the general one.
        if (std::strlen(error.what()) > 0) {
            throw;
        }
        throw EMCIDeviceError("Unbekannter Fehler-Code");
    } catch (const std::exception&) {
        throw EMCIDeviceError("Unbekannter Fehler-Code");
    }
    // Reached only once the device is built; after a failure the 0 set by Close() stands.
    deviceId_ = nextDeviceId();
}

void TMediaPlayer::Play() {
    openDevice().play(AutoRewind);
}

void TMediaPlayer::Stop() {
    openDevice().stop();
}

void TMediaPlayer::Close() {
    // Outcomes already in posted_ are left there and still go out from the event loop.
    device_.reset();
    deviceId_ = 0;
}

void TMediaPlayer::Pause() {
    MediaDevice& device = openDevice();
    switch (device.state()) {
    case MediaDevice::State::Playing:
        device.pause();
        break;
    case MediaDevice::State::Paused:
        // False whatever AutoRewind says, as a resume goes on from where the track was paused.
        device.play(false);
        break;
    case MediaDevice::State::Stopped:
        break;
    }
}

qint64 TMediaPlayer::Position() const {
    if (!device_) {
        return 0;
    }
    return millisecondsOf(device_->positionFrames(), device_->rate());
}

qint64 TMediaPlayer::Length() const {
    const MediaDevice& device = openDevice();
    return millisecondsOf(device.lengthFrames(), device.rate());
}

TMPModes TMediaPlayer::Mode() const {
    if (!device_) {
        return TMPModes::mpNotReady;
    }
    switch (device_->state()) {
    case MediaDevice::State::Playing:
        return TMPModes::mpPlaying;
    case MediaDevice::State::Paused:
        return TMPModes::mpPaused;
    case MediaDevice::State::Stopped:
        break;
    }
    return TMPModes::mpStopped;
}

int TMediaPlayer::DeviceID() const {
    return deviceId_;
}

void TMediaPlayer::SetVolume(int value) {
    // Kept even with no device open, since Open() starts the next one with this volume.
    volume_ = std::clamp(value, 0, 1000);
    if (device_) {
        device_->setGain(gainFor(volume_));
    }
}

int TMediaPlayer::Volume() const {
    return volume_;
}

MediaDevice& TMediaPlayer::openDevice() const {
    if (!device_) {
        throw EMCIDeviceError("Kein MCI-Gerät geöffnet");
    }
    return *device_;
}

// Called on any thread; the signal goes out later from the player's own event loop. The outcome
// itself does not travel in the event: what crosses the threads is guarded by our lock alone.
void TMediaPlayer::post(TMPNotifyValues result) {
    auto* wake = new QEvent(kOutcomesPosted);
    {
        const std::lock_guard lock(postedMutex_);
        // Queued before the event is posted, so that the handler it wakes finds the outcome there.
        posted_.push_back(result);
    }
    QCoreApplication::postEvent(this, wake);
}

void TMediaPlayer::customEvent(QEvent* event) {
    // The lock before the event is looked at: it was made on the device's thread.
    std::unique_lock lock(postedMutex_);
    if (event->type() != kOutcomesPosted) {
        lock.unlock();
        QObject::customEvent(event);
        return;
    }
    // Empties the whole queue rather than taking one outcome per event: of two posted close
    // together, the first event may emit both, and the second then finds nothing to do. Each is
    // removed before its signal goes out, so an event loop run inside a handler cannot emit it
    // twice.
    while (!posted_.empty()) {
        const TMPNotifyValues result = posted_.front();
        posted_.pop_front();
        lock.unlock(); // a handler may call the player, which may post again
        emit Notify(result);
        // Taken again before the loop looks at posted_, which other threads may have added to
        // meanwhile.
        lock.lock();
    }
}
