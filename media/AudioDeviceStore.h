#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class AudioSource;

// An open SDL audio device and what its callback reads: the source it plays, swapped when the
// device passes from one output to the next. The callback's userdata points here, so a device
// lives exactly as long as its slot.
struct AudioDeviceSlot {
    uint32_t id = 0;
    int rate = 0;
    int channels = 0;
    std::atomic<AudioSource*> source{nullptr};
};

// Keeps the SDL devices that outputs have given up. Opening a device means a new stream at the
// sound server, tens of milliseconds at every change of track; so the last device given up, if
// healthy, is kept paused and handed to the next output of the same format. Every other device,
// and a kept one that no output has taken within a short while, is closed on a thread of the
// store's own: SDL lets a device drain for two buffers before SDL_CloseAudioDevice returns
// (about 0.2 s), which the GUI thread must not wait for.
//
// Threads: every member from any thread. A device handed over must already be paused (SDL then
// no longer runs its callback) and its source cleared.
//
// The store lives until the process ends and is never destroyed: the end of the program does
// not wait for SDL's drain of devices that are already silent, so it ends at once. Whoever needs
// the devices closed (a disk driver's file read back, SDL's audio restarted) calls closeAll().
class AudioDeviceStore {
public:
    static AudioDeviceStore& instance();

    // Keeps the device for reuse, or closes it when lost. Replaces (closes) one kept before.
    void giveUp(std::unique_ptr<AudioDeviceSlot> device, bool lost);
    // The kept device if it has this format and is still healthy; null otherwise.
    std::unique_ptr<AudioDeviceSlot> take(int rate, int channels);
    // Returns once every device given up so far, the kept one too, is closed; true if there
    // were any.
    bool closeAll();

private:
    AudioDeviceStore();
    void run();
    void closeLater(std::unique_ptr<AudioDeviceSlot> device); // with mutex_ held

    std::mutex mutex_;
    std::condition_variable changed_;
    std::unique_ptr<AudioDeviceSlot> kept_;
    std::chrono::steady_clock::time_point keptUntil_{};
    std::deque<std::unique_ptr<AudioDeviceSlot>> closing_;
    bool busy_ = false; // a device is being closed right now
    std::thread thread_;
};
