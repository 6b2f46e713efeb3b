/*
 * Draws a placed body as an outlined cartoon figure, back to front: legs and torso, then the head,
 * then both arms over them. Outlines mostly come from painting a shape larger in the outline
 * colour and covering it with its fill, so parts painted in the same pass merge without a line
 * between them. Every position follows from the joints and the two up vectors, which lets the
 * shapes lean and tilt with the pose.
 */
#include "figure_painter.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <numbers>

namespace {

// The round caps matter: limbs are drawn as separate lines, and the caps fill the notch where two
// meet at a bent joint.
QPen roundPen(const QColor& colour, double width) {
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The vector must not be zero, so the joints handed in need some distance between them.
QPointF unit(QPointF v) {
    return v / std::hypot(v.x(), v.y());
}

// An arm is sleeve, forearm and hand; it is drawn first wide in the outline colour, then
// narrower in its fills, so its own joints show no line.
void paintArm(QPainter& p, const Limb& limb, const BodyMeasures& m, const FigureStyle& style) {
    const QPointF handCentre = limb.end + unit(limb.end - limb.joint) * (m.handRadius * 0.5);
    for (int pass = 0; pass < 2; ++pass) {
        // A stroke grows on both sides of its line, hence twice the outline width; the hand's
        // radius grows by half of this.
        const double grow = pass == 0 ? 2 * style.outlineWidth : 0;
        const QColor& skin = pass == 0 ? style.outline : style.skin;
        p.setPen(roundPen(skin, m.forearmWidth + grow));
        p.drawLine(limb.joint, limb.end);
        p.setPen(Qt::NoPen);
        p.setBrush(skin);
        const double r = m.handRadius + grow / 2;
        p.drawEllipse(handCentre, r, r);
        // The sleeve is drawn last so it overlaps the elbow.
        p.setPen(roundPen(pass == 0 ? style.outline : style.shirt, m.upperArmWidth + grow));
        p.drawLine(limb.root, limb.joint);
    }
}

void paintShoe(QPainter& p, const Limb& leg, double side, double toeDown, const Body& body,
               const FigureStyle& style) {
    const BodyMeasures& m = body.measures;
    p.save();
    p.translate(leg.end);
    // The origin is now the ankle, so the foot turns about it. Positive angles turn clockwise,
    // which lowers a toe pointing right; the left foot needs the opposite sign.
    p.rotate(side * toeDown);
    p.setPen(roundPen(style.outline, style.outlineWidth));
    p.setBrush(style.shoes);
    const double back = m.footLength * 0.25;
    // Three quarters of the foot lie ahead of the ankle, outward to its side, and a quarter
    // behind. The bottom is one ankleHeight below the ankle, which is the ground for a planted
    // foot. The inset below keeps the pen's outer half from passing that line.
    const QRectF sole(side > 0 ? -back : back - m.footLength, -m.ankleHeight * 0.8, m.footLength,
                      m.ankleHeight * 1.8);
    p.drawRoundedRect(
        sole.adjusted(style.outlineWidth / 2, 0, -style.outlineWidth / 2, -style.outlineWidth / 2),
        m.ankleHeight * 0.8, m.ankleHeight * 0.8);
    p.restore();
}

struct TorsoShape {
    QPolygonF whole;
    QPolygonF belowBelt;
    QLineF belt;
};

TorsoShape torsoShape(const Body& body) {
    const BodyMeasures& m = body.measures;
    const QPointF up = body.up;
    const QPointF across(-up.y(), up.x());
    const double hipDepth = m.thighWidth * 0.45; // the hips reach below the hip joints
    const QPointF hipLine = body.pelvis - up * hipDepth;
    const QPointF waist = body.pelvis + up * (m.torso * 0.4);
    const QPointF shoulders = body.neck - up * 1.5;
    const QPointF collar = body.neck + up * 1.5;
    TorsoShape shape;
    // Corners run from the left hip up over the collar and down to the right hip. The belt relies
    // on this order: 0 and 1 are the left hip and waist, 7 and 6 the right.
    shape.whole << hipLine - across * m.hipHalfWidth << waist - across * m.waistHalfWidth
                << shoulders - across * m.shoulderHalfWidth
                << collar - across * (m.shoulderHalfWidth * 0.55)
                << collar + across * (m.shoulderHalfWidth * 0.55)
                << shoulders + across * m.shoulderHalfWidth << waist + across * m.waistHalfWidth
                << hipLine + across * m.hipHalfWidth;
    // Share of the way from hip line to waist at which the belt lies, 0.12 of the torso above the
    // pelvis. With the default measures it is 11.85 / 25.85, about 0.46.
    const double t = (hipDepth + m.torso * 0.12) / (hipDepth + m.torso * 0.4);
    const QPointF beltLeft = shape.whole[0] + (shape.whole[1] - shape.whole[0]) * t;
    const QPointF beltRight = shape.whole[7] + (shape.whole[6] - shape.whole[7]) * t;
    shape.belowBelt << shape.whole[0] << beltLeft << beltRight << shape.whole[7];
    shape.belt = QLineF(beltLeft, beltRight);
    return shape;
}

void strokeLeg(QPainter& p, const Limb& leg, const BodyMeasures& m, const QColor& colour,
               double grow) {
    p.setPen(roundPen(colour, m.thighWidth + grow));
    p.drawLine(leg.root, leg.joint);
    p.setPen(roundPen(colour, m.shinWidth + grow));
    // The fill stops a little short of the ankle and so covers less of the shoe, which is already
    // painted. A positive grow marks the outline pass, which goes all the way.
    p.drawLine(leg.joint,
               leg.end - unit(leg.end - leg.joint) * (grow > 0 ? 0 : m.ankleHeight * 0.4));
}

// Legs and torso share one outline, so the hips read as one body; the belt and the collar
// are the inner lines that tell shirt from trousers.
void paintBody(QPainter& p, const Body& body, const FigureStyle& style) {
    const BodyMeasures& m = body.measures;
    const double grow = 2 * style.outlineWidth;
    const TorsoShape torso = torsoShape(body);

    // All outlines go down before any fill; finishing one part at a time would leave lines across
    // the hips. The shoes come in between, over the leg outlines but under the trouser legs.
    strokeLeg(p, body.leftLeg, m, style.outline, grow);
    strokeLeg(p, body.rightLeg, m, style.outline, grow);
    p.setPen(roundPen(style.outline, grow));
    p.setBrush(style.outline);
    p.drawPolygon(torso.whole);
    paintShoe(p, body.leftLeg, -1, body.leftToeDown, body, style);
    paintShoe(p, body.rightLeg, 1, body.rightToeDown, body, style);

    strokeLeg(p, body.leftLeg, m, style.trousers, 0);
    strokeLeg(p, body.rightLeg, m, style.trousers, 0);
    p.setPen(Qt::NoPen);
    p.setBrush(style.shirt);
    // The shirt colour first fills the whole torso, covering the tops of the thighs, and the part
    // below the belt is then repainted as trousers.
    p.drawPolygon(torso.whole);
    p.setBrush(style.trousers);
    p.drawPolygon(torso.belowBelt);

    if (!style.details)
        return;
    p.setPen(roundPen(style.outline, style.outlineWidth));
    p.drawLine(torso.belt);
    const QPointF across(-body.up.y(), body.up.x());
    const QPointF collarTip = body.neck - body.up * (m.torso * 0.14);
    p.drawLine(body.neck - across * (m.neckWidth * 0.7), collarTip);
    p.drawLine(body.neck + across * (m.neckWidth * 0.7), collarTip);
}

void paintHead(QPainter& p, const Body& body, const FigureStyle& style) {
    const BodyMeasures& m = body.measures;
    const QPointF up = body.headUp;
    const QPointF across(-up.y(), up.x());
    const QPointF c = body.headCentre;
    const double r = m.headRadius;

    p.setPen(roundPen(style.outline, m.neckWidth + 2 * style.outlineWidth));
    // The neck starts slightly inside the torso and ends inside the head, whose disc hides the
    // upper end, so a tilted head leaves no gap.
    p.drawLine(body.neck - body.up * 2, c);
    p.setPen(roundPen(style.skin, m.neckWidth));
    p.drawLine(body.neck - body.up * 2, c - up * (r * 0.5));

    p.setPen(roundPen(style.outline, style.outlineWidth));
    p.setBrush(style.skin);
    p.drawEllipse(c, r, r);

    // Hair: the crown of the head, cut by a line just above the eyes, with a side parting.
    QPainterPath headShape;
    // Reaches the outer edge of the head's outline, so the hair covers that line around the crown.
    headShape.addEllipse(c, r + style.outlineWidth / 2, r + style.outlineWidth / 2);
    QPainterPath crown;
    const QPointF hairline = c + up * (r * 0.28);
    QPolygonF cap;
    // Only the lower edge shapes the hair, with its peak at the parting. The other corners lie
    // well outside the head and are cut away by the intersection.
    cap << hairline - across * (r * 2) << hairline - across * (r * 0.4) + up * (r * 0.18)
        << hairline + across * (r * 0.5) - up * (r * 0.08) << hairline + across * (r * 2)
        << hairline + across * (r * 2) + up * (r * 3) << hairline - across * (r * 2) + up * (r * 3);
    crown.addPolygon(cap);
    p.setPen(Qt::NoPen);
    p.setBrush(style.hair);
    p.drawPath(headShape.intersected(crown));

    if (!style.details)
        return;
    p.setBrush(style.outline);
    // The minimum keeps the eyes visible on small heads; it takes over below a radius of about
    // 8.3.
    const double eye = std::max(1.0, r * 0.12);
    for (double side : {-1.0, 1.0})
        p.drawEllipse(c + across * (side * r * 0.38) + up * (r * 0.02), eye, eye * 1.3);
    p.setPen(roundPen(style.outline, std::max(1.0, style.outlineWidth * 0.75)));
    // Without this the open curve would be filled as a closed shape.
    p.setBrush(Qt::NoBrush);
    QPainterPath smile;
    const QPointF mouth = c - up * (r * 0.42);
    smile.moveTo(mouth - across * (r * 0.35) + up * (r * 0.08));
    // The control point lies below the corners, so the curve sags in the middle into a smile.
    smile.quadTo(mouth - up * (r * 0.16), mouth + across * (r * 0.35) + up * (r * 0.08));
    p.drawPath(smile);
}

} // namespace

void paintFigure(QPainter& painter, const Body& body, const FigureStyle& style) {
    // Gives the caller back its pen, brush and antialiasing setting. A transform already set on
    // the painter still applies to the figure.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, style.antialiased);
    paintBody(painter, body, style);
    paintHead(painter, body, style);
    paintArm(painter, body.leftArm, body.measures, style);
    paintArm(painter, body.rightArm, body.measures, style);
    painter.restore();
}
