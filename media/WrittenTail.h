#pragma once
#include <cstdint>
#include <vector>

// The last samples written to a sound server's stream, newest last, so that what the stream
// still holds queued can be written again: faded out where a pause is heard, and faded in from
// where it was left when play resumes. Its memory is taken once. No locking of its own.
class WrittenTail {
public:
    explicit WrittenTail(int capacity);

    int size() const { return size_; } // samples held, at most the capacity

    void append(const int16_t* samples, int count); // keeps the newest `capacity` samples
    // The last `count` samples (at most size()), oldest first.
    void copyLast(int count, int16_t* out) const;
    void dropLast(int count) { size_ -= count < size_ ? count : size_; }
    void clear() { size_ = 0; }

private:
    int16_t& at(int fromOldest);
    const int16_t& at(int fromOldest) const;

    std::vector<int16_t> store_;
    int head_ = 0; // index of the oldest sample
    int size_ = 0;
};
