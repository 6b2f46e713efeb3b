/*
 * A queue of devices emptied by one detached thread; mutex_ guards queue_ and closing_, and
 * changed_ wakes both that thread and the callers waiting for idle.
 */
#include "AudioDeviceCloser.h"

#include <SDL.h>

AudioDeviceCloser& AudioDeviceCloser::instance() {
    static AudioDeviceCloser* const closer = new AudioDeviceCloser; // never destroyed, see header
    return *closer;
}

// thread_ is declared last, so the members run() uses are already constructed.
AudioDeviceCloser::AudioDeviceCloser() : thread_(&AudioDeviceCloser::run, this) { thread_.detach(); }

void AudioDeviceCloser::close(uint32_t device) {
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(device);
    }
    changed_.notify_all();
}

bool AudioDeviceCloser::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    const bool hadWork = closing_ || !queue_.empty();
    changed_.wait(lock, [this] { return !closing_ && queue_.empty(); });
    return hadWork;
}

void AudioDeviceCloser::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !queue_.empty(); });
        const uint32_t device = queue_.front();
        queue_.pop_front();
        // The device has already left the queue, so without this flag waitUntilIdle() could return
        // while SDL is still closing it.
        closing_ = true;
        lock.unlock();
        SDL_CloseAudioDevice(device);
        lock.lock();
        closing_ = false;
        changed_.notify_all();
    }
}
