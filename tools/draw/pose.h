#pragma once

#include <array>

// One moment of the dance, as the numbers an animator keys. "Left" and "right" are the
// picture's left and right (the figure faces the viewer). Arm angles are in degrees measured
// outward from hanging straight down: 0 hangs, 90 points sideways away from the body, 180
// points straight up, negative values reach across the body. Elbow angles add to the
// shoulder's. Legs are placed by their feet, so a foot on the ground stays where it is.
struct Pose {
    double pelvisX = 0;    // hips' offset from the picture's middle, in pixels
    double pelvisDrop = 0; // how far the hips sink below straight-legged height
    double torsoLean = 0;  // degrees from upright, positive toward the picture's right
    double headTilt = 0;   // degrees relative to the torso, same sense
    double leftShoulder = 0;
    double leftElbow = 0;
    double rightShoulder = 0;
    double rightElbow = 0;
    double leftFootX = 0; // ankle's offset from the picture's middle
    double leftFootLift = 0;
    double rightFootX = 0;
    double rightFootLift = 0;
};

// Every number of a pose, so that poses can be blended channel by channel.
inline constexpr std::array<double Pose::*, 12> poseChannels = {
    &Pose::pelvisX,      &Pose::pelvisDrop,   &Pose::torsoLean,     &Pose::headTilt,
    &Pose::leftShoulder, &Pose::leftElbow,    &Pose::rightShoulder, &Pose::rightElbow,
    &Pose::leftFootX,    &Pose::leftFootLift, &Pose::rightFootX,    &Pose::rightFootLift,
};

// The same pose seen in a mirror: what the right side did, the left side does.
inline Pose mirrored(const Pose& pose) {
    Pose m = pose;
    m.pelvisX = -pose.pelvisX;
    m.torsoLean = -pose.torsoLean;
    m.headTilt = -pose.headTilt;
    m.leftShoulder = pose.rightShoulder;
    m.leftElbow = pose.rightElbow;
    m.rightShoulder = pose.leftShoulder;
    m.rightElbow = pose.leftElbow;
    m.leftFootX = -pose.rightFootX;
    m.leftFootLift = pose.rightFootLift;
    m.rightFootX = -pose.leftFootX;
    m.rightFootLift = pose.leftFootLift;
    return m;
}
