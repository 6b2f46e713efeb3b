#pragma once

#include "pose.h"

#include <vector>

// A closed loop through keyed poses: each channel follows a periodic monotone cubic
// (Hermite with Fritsch-Carlson tangents). It passes through every key, eases in and out
// where a channel turns or rests, and never overshoots, so a planted foot stays planted.
// Each key also says how far the feet travel on the way to the next one, so a stepping
// foot rises in an arc instead of sliding along the floor.
class PoseCurve {
public:
    struct Key {
        Pose pose;
        double duration; // frames from this key to the next one
    };

    explicit PoseCurve(std::vector<Key> keys);

    double loopLength() const { return loopLength_; }
    // The pose at a time in frames; times wrap around the loop.
    Pose at(double time) const;

private:
    double channelAt(double Pose::*channel, int key, double u) const;
    double tangent(double Pose::*channel, int key) const;
    double stepArc(double Pose::*footX, int key, double u) const;

    std::vector<Key> keys_;
    double loopLength_ = 0;
};
