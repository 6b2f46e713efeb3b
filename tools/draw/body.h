#pragma once

#include "pose.h"

#include <QPointF>

// Sizes of the figure in pixels. The dance frames use the defaults; other pictures scale them.
struct BodyMeasures {
    double headRadius = 13;
    double neck = 6;
    double torso = 50; // hips to the shoulder line
    double shoulderHalfWidth = 18;
    double waistHalfWidth = 13;
    double hipHalfWidth = 14;
    double upperArm = 28;
    double forearm = 26;
    double handRadius = 5;
    double thigh = 38;
    double shin = 37;
    double ankleHeight = 6; // ankle joint above the sole
    double footLength = 22;
    double upperArmWidth = 9;
    double forearmWidth = 8;
    double thighWidth = 13;
    double shinWidth = 11;
    double neckWidth = 7;

    BodyMeasures scaled(double factor) const;
};

// Three joints of an arm (shoulder, elbow, wrist) or a leg (hip, knee, ankle).
struct Limb {
    QPointF root;
    QPointF joint;
    QPointF end;
};

// A pose placed in a picture: every joint where it is drawn (y grows downward).
struct Body {
    BodyMeasures measures;
    QPointF pelvis;
    QPointF neck; // middle of the shoulder line
    QPointF headCentre;
    QPointF up;     // unit vector along the torso, hips to shoulders
    QPointF headUp; // unit vector from the neck through the head
    Limb leftArm;
    Limb rightArm;
    Limb leftLeg;
    Limb rightLeg;
    double leftToeDown = 0; // degrees the left foot points its toe down, from lifting it
    double rightToeDown = 0;
};

// Stands the pose on the ground line: groundMiddle is the ground point under the picture's
// middle. The hips sink further than the pose asks when a planted foot could not reach the
// ground otherwise, so feet on the ground always touch it.
Body placeBody(const Pose& pose, const BodyMeasures& measures, QPointF groundMiddle);
