#pragma once
#include <cstdint>
#include <vector>

// A bounded first-in first-out store of interleaved 16-bit samples between the decoder and the
// sound output. Its memory is taken once, so the sound thread never allocates. It does no locking
// of its own: the media device guards it with its mutex.
class SampleRing {
public:
    explicit SampleRing(int capacity);

    int size() const { return size_; }
    int freeSpace() const { return capacity() - size_; }
    int capacity() const { return static_cast<int>(store_.size()); }

    // Both return how many samples they moved, at most the count asked for.
    int push(const int16_t* samples, int count);
    int pop(int16_t* samples, int count);
    void clear();

private:
    std::vector<int16_t> store_;
    int head_ = 0; // index of the oldest sample
    int size_ = 0;
};
