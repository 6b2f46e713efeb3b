#pragma once
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

// The media devices' decoder threads, owned and joined here. A device lets go of its thread
// without waiting for it (the thread may be waiting for a sound server's answer), and the thread
// ends by itself soon after; it is joined when the next thread starts, once it has ended, and at
// the program's exit at the latest, before anything it uses goes. A thread whose device is still
// open at exit (a process ended without closing it) is not waited for: it ends with the process.
class DecoderThreads {
public:
    static DecoderThreads& instance();
    ~DecoderThreads(); // joins every thread that has ended

    DecoderThreads(const DecoderThreads&) = delete;
    DecoderThreads& operator=(const DecoderThreads&) = delete;

    // Any thread. Runs `body` on a thread of its own.
    void start(std::function<void()> body);
    int running() const; // threads started and not yet joined

private:
    DecoderThreads() = default;
    struct Entry {
        std::thread thread;
        std::shared_ptr<bool> ended; // guarded by mutex_
    };
    void joinEnded(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    std::list<Entry> threads_;
};
