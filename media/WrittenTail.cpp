/*
 * A ring buffer in a store of fixed size: head_ marks the oldest sample and at() wraps positions
 * counted from it, so append() overwrites the oldest samples without moving the rest.
 */
#include "WrittenTail.h"

#include <algorithm>

WrittenTail::WrittenTail(int capacity) : store_(static_cast<size_t>(std::max(capacity, 1))) {}

int16_t& WrittenTail::at(int fromOldest) {
    return store_[static_cast<size_t>(head_ + fromOldest) % store_.size()];
}

const int16_t& WrittenTail::at(int fromOldest) const {
    return store_[static_cast<size_t>(head_ + fromOldest) % store_.size()];
}

void WrittenTail::append(const int16_t* samples, int count) {
    const int capacity = static_cast<int>(store_.size());
    if (count >= capacity) {
        std::copy(samples + count - capacity, samples + count, store_.begin());
        head_ = 0;
        size_ = capacity;
        return;
    }
    // With capacity 5, size_ 4 and count 3, two are dropped: size_ falls to 2 and the new samples
    // take positions 2 to 4.
    const int dropped = std::max(0, size_ + count - capacity);
    head_ = (head_ + dropped) % capacity;
    size_ -= dropped;
    for (int i = 0; i < count; ++i) {
        at(size_ + i) = samples[i];
    }
    size_ += count;
}

void WrittenTail::copyLast(int count, int16_t* out) const {
    count = std::min(count, size_);
    for (int i = 0; i < count; ++i) {
        out[i] = at(size_ - count + i);
    }
}
