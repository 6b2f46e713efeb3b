#include "DecoderPump.h"

#include <utility>

namespace {

// Four MPEG-2 Layer III frames; a ring of three such chunks holds about a third of a second at
// 22 050 Hz, enough to ride out a slow read without holding much.
constexpr int kChunkFrames = 2304;
constexpr int kRingChunks = 3;

} // namespace

DecoderPump::DecoderPump(const QString& path)
    : decoder_(path), rate_(decoder_.rate()), channels_(decoder_.channels()),
      lengthFrames_(decoder_.lengthFrames()), ring_(kRingChunks * kChunkFrames * channels_),
      chunk_(static_cast<size_t>(kChunkFrames * channels_)) {
    // The first samples are there before anything asks for them.
    Step first;
    decode(first);
    finish(first);
}

bool DecoderPump::hasWork() const {
    return rewindPending_ || (!decodedAll_ && ring_.freeSpace() >= kChunkFrames * channels_);
}

void DecoderPump::rewind() {
    ring_.clear();
    decodedAll_ = false;
    rewindPending_ = true;
    ++generation_;
}

DecoderPump::Step DecoderPump::begin() {
    Step step;
    step.generation = generation_;
    step.rewind = std::exchange(rewindPending_, false);
    return step;
}

void DecoderPump::decode(Step& step) {
    if (step.rewind) {
        decoder_.rewind();
    }
    step.decoded = decoder_.read(chunk_.data(), static_cast<int>(chunk_.size()));
}

void DecoderPump::finish(const Step& step) {
    if (step.generation != generation_) {
        return; // decoded before a rewind that came in meanwhile
    }
    if (step.decoded == 0) {
        decodedAll_ = true;
    } else {
        ring_.push(chunk_.data(), step.decoded);
    }
}
