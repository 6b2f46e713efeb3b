#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

// Closes SDL audio devices on a thread of its own, one after another. SDL lets a device's thread
// drain for two buffers before SDL_CloseAudioDevice returns (about 0.2 s), which
// the GUI thread must not wait for at every change of track.
//
// Threads: close() and waitUntilIdle() from any thread. The device must already be paused, so
// that its callback cannot run again once close() has returned.
//
// The closer lives until the process ends and is never destroyed: the end of the program does
// not wait for SDL's drain of devices that are already silent, so it ends at once. Whoever needs
// the devices closed (a disk driver's file read back) calls waitUntilIdle().
class AudioDeviceCloser {
public:
    static AudioDeviceCloser& instance();

    void close(uint32_t device);
    // Returns once every device handed over so far is closed; true if there were any.
    bool waitUntilIdle();

private:
    AudioDeviceCloser();
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<uint32_t> queue_;
    bool closing_ = false;
    std::thread thread_;
};
