/*
 * Works out the pose at any time of a looping dance. The constructor checks the keys and adds up
 * their durations; at() wraps the time into the loop, finds the key it falls behind, blends every
 * channel towards the next key and finally lifts a foot that is travelling.
 */
#include "pose_curve.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace {

// How high a stepping foot rises for each pixel it travels.
constexpr double stepLiftPerPixel = 0.22;

} // namespace

PoseCurve::PoseCurve(std::vector<Key> keys) : keys_(std::move(keys)) {
    if (keys_.size() < 2)
        throw std::invalid_argument("a dance loop needs at least two key poses");
    for (const Key& key : keys_) {
        // Written as a negation so that NaN is refused too.
        if (!(key.duration > 0))
            throw std::invalid_argument("every key pose needs a positive duration");
        loopLength_ += key.duration;
    }
}

Pose PoseCurve::at(double time) const {
    double t = std::fmod(time, loopLength_);
    // fmod keeps the sign: in a loop of 20 frames, -3 becomes 17.
    if (t < 0)
        t += loopLength_;
    int key = 0;
    // With durations 4 and 6, time 5 lands in key 1 with t = 1. The modulo covers rounding that
    // leaves t at the very end of the last key.
    while (t >= keys_[key].duration) {
        t -= keys_[key].duration;
        key = (key + 1) % static_cast<int>(keys_.size());
    }
    const double u = t / keys_[key].duration;

    Pose pose;
    for (auto channel : poseChannels)
        pose.*channel = channelAt(channel, key, u);
    // Added on top of the lift the keys themselves give.
    pose.leftFootLift += stepArc(&Pose::leftFootX, key, u);
    pose.rightFootLift += stepArc(&Pose::rightFootX, key, u);
    return pose;
}

double PoseCurve::channelAt(double Pose::*channel, int key, double u) const {
    const int next = (key + 1) % static_cast<int>(keys_.size());
    const double p0 = keys_[key].pose.*channel;
    const double p1 = keys_[next].pose.*channel;
    const double d = keys_[key].duration;
    // Tangents are per frame, but u runs from 0 to 1, so they are scaled by the duration.
    const double m0 = tangent(channel, key) * d;
    const double m1 = tangent(channel, next) * d;
    const double u2 = u * u, u3 = u2 * u;
    return (2 * u3 - 3 * u2 + 1) * p0 + (u3 - 2 * u2 + u) * m0 + (-2 * u3 + 3 * u2) * p1 +
           (u3 - u2) * m1;
}

// Slope of a channel at a key, in units per frame: zero where the channel turns back or
// rests on either side, otherwise the harmonic mean of the neighbouring slopes.
double PoseCurve::tangent(double Pose::*channel, int key) const {
    const int n = static_cast<int>(keys_.size());
    // Adding n first makes key 0's predecessor the last key, not -1.
    const int previous = (key + n - 1) % n;
    const int next = (key + 1) % n;
    const double before =
        (keys_[key].pose.*channel - keys_[previous].pose.*channel) / keys_[previous].duration;
    const double after =
        (keys_[next].pose.*channel - keys_[key].pose.*channel) / keys_[key].duration;
    // Also keeps a zero slope out of the divisions below.
    if (before * after <= 0)
        return 0;
    // Slopes 1 and 3 give 1.5, nearer the flatter one than their average.
    return 2 / (1 / before + 1 / after);
}

// Half a sine wave: a 10-pixel step peaks at 2.2 pixels midway, and a foot that stays put gets 0.
double PoseCurve::stepArc(double Pose::*footX, int key, double u) const {
    const int next = (key + 1) % static_cast<int>(keys_.size());
    const double travel = std::abs(keys_[next].pose.*footX - keys_[key].pose.*footX);
    return travel * stepLiftPerPixel * std::sin(std::numbers::pi * u);
}
