/*
 * Moves given-up devices between one kept slot and a queue that a detached thread empties. Callers
 * change both under the mutex and wake the thread, which also queues the kept device once its time
 * runs out. The slow SDL close runs with the mutex released.
 */
#include "AudioDeviceStore.h"

#include "SdlAudio.h"

namespace {

// Long enough for the next track to take the device, short enough that a stopped program soon
// holds no stream at the sound server.
constexpr auto kKeepFor = std::chrono::seconds(2);

// A paused device reports SDL_AUDIO_PAUSED, so a stopped status on an open one means it is gone.
bool isLost(const AudioDeviceSlot& device) {
    return SdlAudio::Loaded().GetAudioDeviceStatus(device.id) == SDL_AUDIO_STOPPED;
}

} // namespace

AudioDeviceStore& AudioDeviceStore::instance() {
    static AudioDeviceStore* const store = new AudioDeviceStore; // never destroyed, see header
    return *store;
}

// The thread uses the other members at once, so thread_ must stay declared after them.
AudioDeviceStore::AudioDeviceStore() : thread_(&AudioDeviceStore::run, this) {
    thread_.detach();
}

void AudioDeviceStore::giveUp(std::unique_ptr<AudioDeviceSlot> device, bool lost) {
    {
        const std::lock_guard lock(mutex_);
        if (kept_) {
            closeLater(std::move(kept_));
        }
        if (lost) {
            closeLater(std::move(device));
        } else {
            kept_ = std::move(device);
            keptUntil_ = std::chrono::steady_clock::now() + kKeepFor;
        }
    }
    changed_.notify_all();
}

std::unique_ptr<AudioDeviceSlot> AudioDeviceStore::take(int rate, int channels) {
    {
        const std::lock_guard lock(mutex_);
        if (!kept_) {
            return nullptr;
        }
        if (kept_->rate == rate && kept_->channels == channels && !isLost(*kept_)) {
            return std::move(kept_);
        }
        // A kept device that does not fit is queued, not left for a later caller: 44100 Hz kept
        // and 48000 Hz asked closes it.
        closeLater(std::move(kept_));
    }
    changed_.notify_all();
    return nullptr;
}

bool AudioDeviceStore::closeAll() {
    std::unique_lock lock(mutex_);
    if (kept_) {
        closeLater(std::move(kept_));
        changed_.notify_all();
    }
    // Read before the wait, which ends with both conditions false.
    const bool hadWork = busy_ || !closing_.empty();
    changed_.wait(lock, [this] { return !busy_ && closing_.empty(); });
    return hadWork;
}

void AudioDeviceStore::closeLater(std::unique_ptr<AudioDeviceSlot> device) {
    closing_.push_back(std::move(device));
}

void AudioDeviceStore::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (closing_.empty()) {
            if (kept_) {
                // A successful take() does not notify, so this may wake at the old deadline with
                // nothing kept; hence the fresh test below.
                changed_.wait_until(lock, keptUntil_);
            } else {
                changed_.wait(lock);
            }
            if (kept_ && std::chrono::steady_clock::now() >= keptUntil_) {
                closeLater(std::move(kept_));
            }
            continue;
        }
        std::unique_ptr<AudioDeviceSlot> device = std::move(closing_.front());
        closing_.pop_front();
        // While it is being closed the device is in neither kept_ nor closing_; without this flag
        // closeAll() could return too early.
        busy_ = true;
        lock.unlock();
        SdlAudio::Loaded().CloseAudioDevice(device->id);
        device.reset();
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}
