/*
 * Uses a fixed array as a circle: push() writes behind the newest sample, pop() reads from head_,
 * and both wrap at its end.
 */
#include "SampleRing.h"

#include <algorithm>

// At least one element, as the index calculations divide by capacity().
SampleRing::SampleRing(int capacity) : store_(static_cast<size_t>(std::max(capacity, 1))) {}

int SampleRing::push(const int16_t* samples, int count) {
    const int moved = std::min(count, freeSpace());
    for (int i = 0; i < moved; ++i) {
        // With capacity 8, head_ 6 and size_ 3, the next sample goes to index 1.
        store_[static_cast<size_t>((head_ + size_ + i) % capacity())] = samples[i];
    }
    size_ += moved;
    return moved;
}

int SampleRing::pop(int16_t* samples, int count) {
    const int moved = std::min(count, size_);
    for (int i = 0; i < moved; ++i) {
        samples[i] = store_[static_cast<size_t>((head_ + i) % capacity())];
    }
    head_ = (head_ + moved) % capacity();
    size_ -= moved;
    return moved;
}

void SampleRing::clear() {
    head_ = 0;
    size_ = 0;
}
