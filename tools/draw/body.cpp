/*
 * Turns a pose's angles and offsets into joint positions. placeBody fixes the ankles first, lowers
 * the pelvis until both legs can reach them, and then hangs torso, head, arms and legs on that
 * pelvis. Arms follow their angles outward from the shoulder, while legs are solved backward from
 * a known ankle. Left and right share the same code through a side of -1 or 1, meaning the
 * picture's left or right.
 */
#include "body.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Legs never lock straight: a dancer keeps soft knees, and the knee's direction stays defined.
constexpr double longestLegReach = 0.985;
constexpr double kneeOutwardShare = 0.45;

// Unit vector for an angle from straight down: 0 gives (0, 1), and 90 gives (side, 0), straight
// out to that side.
QPointF direction(double degreesFromDown, double side) {
    const double radians = degreesFromDown * std::numbers::pi / 180;
    return {side * std::sin(radians), std::cos(radians)};
}

// With y growing downward, positive degrees turn clockwise on screen, so a positive lean tips the
// up vector to the right.
QPointF rotated(QPointF v, double degrees) {
    const double r = degrees * std::numbers::pi / 180;
    return {v.x() * std::cos(r) - v.y() * std::sin(r), v.x() * std::sin(r) + v.y() * std::cos(r)};
}

double length(QPointF v) {
    return std::hypot(v.x(), v.y());
}

// Angles are measured outward from the body's own downward axis, so a leaning torso carries
// its arms with it.
Limb placeArm(QPointF shoulder, QPointF up, double shoulderAngle, double elbowAngle, double side,
              const BodyMeasures& m) {
    const double lean = std::atan2(up.x(), -up.y()) * 180 / std::numbers::pi;
    const QPointF upper = rotated(direction(shoulderAngle, side), lean);
    // The elbow angle adds to the shoulder's: 22 and -80 put the forearm at -58, crossing in front
    // of the body.
    const QPointF lower = rotated(direction(shoulderAngle + elbowAngle, side), lean);
    const QPointF elbow = shoulder + upper * m.upperArm;
    return {shoulder, elbow, elbow + lower * m.forearm};
}

// Two-bone reach from hip to ankle. Seen from the front a bent knee comes mostly toward the
// viewer and a little outward, as in a plié, so only part of its sideways offset shows.
Limb placeLeg(QPointF hip, QPointF ankle, double side, const BodyMeasures& m) {
    QPointF toAnkle = ankle - hip;
    double d = length(toAnkle);
    const double reach = (m.thigh + m.shin) * longestLegReach;
    // Needs the ankle apart from the hip, as the distance is the divisor here and below.
    const QPointF unit = toAnkle / d;
    if (d > reach) {
        d = reach;
        ankle = hip + unit * d;
    }
    // Law of cosines: how far along the hip-ankle line the knee lies. With thigh 38, shin 37 and d
    // = 60 it is 30.6, and the knee stands 22.5 off the line, of which 10.1 is drawn. The clamp
    // below covers an ankle so near that the bones cannot form a triangle.
    const double along = (m.thigh * m.thigh - m.shin * m.shin + d * d) / (2 * d);
    const double across = std::sqrt(std::max(0.0, m.thigh * m.thigh - along * along));
    const QPointF outward = QPointF(unit.y(), -unit.x()) * side;
    return {hip, hip + unit * along + outward * (across * kneeOutwardShare), ankle};
}

} // namespace

BodyMeasures BodyMeasures::scaled(double f) const {
    BodyMeasures s = *this;
    // A measure added to the struct must be listed here too, or it keeps its old size in scaled
    // figures.
    for (double* v : {&s.headRadius, &s.neck, &s.torso, &s.shoulderHalfWidth, &s.waistHalfWidth,
                      &s.hipHalfWidth, &s.upperArm, &s.forearm, &s.handRadius, &s.thigh, &s.shin,
                      &s.ankleHeight, &s.footLength, &s.upperArmWidth, &s.forearmWidth,
                      &s.thighWidth, &s.shinWidth, &s.neckWidth})
        *v *= f;
    return s;
}

Body placeBody(const Pose& pose, const BodyMeasures& m, QPointF groundMiddle) {
    Body body;
    body.measures = m;

    const QPointF leftAnkle(groundMiddle.x() + pose.leftFootX,
                            groundMiddle.y() - m.ankleHeight - pose.leftFootLift);
    const QPointF rightAnkle(groundMiddle.x() + pose.rightFootX,
                             groundMiddle.y() - m.ankleHeight - pose.rightFootLift);
    const double pelvisX = groundMiddle.x() + pose.pelvisX;

    body.up = rotated({0, -1}, pose.torsoLean);
    const QPointF across(-body.up.y(), body.up.x()); // toward the picture's right
    const double hipOffset = m.hipHalfWidth * 0.6;

    // Highest the hips may be with both feet still reached.
    const double reach = (m.thigh + m.shin) * longestLegReach;
    double pelvisY = groundMiddle.y() - m.ankleHeight - (m.thigh + m.shin) + pose.pelvisDrop;
    for (auto [ankle, side] : {std::pair{leftAnkle, -1.0}, std::pair{rightAnkle, 1.0}}) {
        const QPointF hipFromPelvis = across * side * hipOffset;
        const double dx = ankle.x() - (pelvisX + hipFromPelvis.x());
        const double dy = std::sqrt(std::max(0.0, reach * reach - dx * dx));
        // The larger y is the lower hip, so the more demanding leg decides. With the default reach
        // of 73.875 and an ankle 25.6 to the side, the hip may be at most 69.3 above it. The extra
        // 0.01 keeps the distance just inside the reach, so that placeLeg has no need to move the
        // ankle.
        pelvisY = std::max(pelvisY, ankle.y() - dy - hipFromPelvis.y() + 0.01);
    }
    body.pelvis = {pelvisX, pelvisY};

    body.headUp = rotated(body.up, pose.headTilt);
    body.neck = body.pelvis + body.up * m.torso;
    body.headCentre = body.neck + body.headUp * (m.neck + m.headRadius);

    const QPointF shoulderLine = body.neck - body.up * 3;
    // Sets the joint inside the shoulder's edge, so that half the arm's thickness brings it
    // roughly flush: 14.4 + 4.5 against 18.
    const double shoulderOffset = m.shoulderHalfWidth - m.upperArmWidth * 0.4;
    body.leftArm = placeArm(shoulderLine - across * shoulderOffset, body.up, pose.leftShoulder,
                            pose.leftElbow, -1, m);
    body.rightArm = placeArm(shoulderLine + across * shoulderOffset, body.up, pose.rightShoulder,
                             pose.rightElbow, 1, m);

    body.leftLeg = placeLeg(body.pelvis - across * hipOffset, leftAnkle, -1, m);
    body.rightLeg = placeLeg(body.pelvis + across * hipOffset, rightAnkle, 1, m);
    // A lift of 24 points the toe down 38.4 degrees; from 25 on it stays at 40.
    body.leftToeDown = std::min(pose.leftFootLift * 1.6, 40.0);
    body.rightToeDown = std::min(pose.rightFootLift * 1.6, 40.0);
    return body;
}
