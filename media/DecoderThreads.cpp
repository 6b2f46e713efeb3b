#include "DecoderThreads.h"

#include <utility>
#include <vector>

DecoderThreads& DecoderThreads::instance() {
    static DecoderThreads threads;
    return threads;
}

DecoderThreads::~DecoderThreads() {
    std::unique_lock lock(mutex_);
    joinEnded(lock);
    // What still runs belongs to a device never closed: the program is ending without closing
    // it (its X server went away, and Qt ends the process from within its event loop). Such a
    // thread waits for its device for ever; a join would keep the process from ending, so it
    // goes with the process.
    for (Entry& entry : threads_) {
        entry.thread.detach();
    }
    threads_.clear();
}

void DecoderThreads::start(std::function<void()> body) {
    std::unique_lock lock(mutex_);
    joinEnded(lock);
    auto ended = std::make_shared<bool>(false);
    threads_.push_back(Entry{std::thread([this, ended, body = std::move(body)]() mutable {
                                 body();
                                 body = nullptr; // what it holds goes on this thread
                                 const std::lock_guard endLock(mutex_);
                                 *ended = true;
                             }),
                             ended});
}

int DecoderThreads::running() const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(threads_.size());
}

// Lock held on entry and on return. A thread that has said it ended only has its return left.
void DecoderThreads::joinEnded(std::unique_lock<std::mutex>& lock) {
    std::vector<std::thread> ended;
    for (auto entry = threads_.begin(); entry != threads_.end();) {
        if (*entry->ended) {
            ended.push_back(std::move(entry->thread));
            entry = threads_.erase(entry);
        } else {
            ++entry;
        }
    }
    lock.unlock();
    for (std::thread& thread : ended) {
        thread.join();
    }
    lock.lock();
}
