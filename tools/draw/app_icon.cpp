#include "app_icon.h"

#include "dance.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

namespace {

const QColor disc(214, 51, 108);
const QColor rim(74, 12, 40);

// The disco point: one arm thrown up and out, the other down and out, one knee bent, the
// torso leaning into it. With every limb apart the silhouette stays clear at 16 pixels.
Pose iconPose() {
    Pose pose;
    pose.pelvisDrop = 6;
    pose.torsoLean = -10;
    pose.headTilt = -4;
    pose.rightShoulder = 132;
    pose.rightElbow = -5;
    pose.leftShoulder = 55;
    pose.leftElbow = -5;
    pose.leftFootX = -30;
    pose.leftFootLift = 12;
    pose.rightFootX = 22;
    return pose;
}

// At 16 pixels no drawn stroke lands well on the grid, so the smallest icon's figure is set
// pixel by pixel: the same disco point, two-pixel limbs, the head apart from the raised arm.
constexpr std::array<const char*, 16> sixteenPixelFigure = {
    "................", "................", "...........#....", ".....##...##....",
    "....####.##.....", "....####.##.....", ".....##.##......", "......###.......",
    "....#####.......", "...##.##........", "..##..##........", "......###.......",
    ".....##.##......", "....##...##.....", "................", "................",
};

QRectF extent(const std::vector<QPointF>& points) {
    double left = points.front().x(), right = left;
    double top = points.front().y(), bottom = top;
    for (const QPointF& point : points) {
        left = std::min(left, point.x());
        right = std::max(right, point.x());
        top = std::min(top, point.y());
        bottom = std::max(bottom, point.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// A pictogram of the pose: thick round strokes for torso and limbs, and the head as a disc
// set off by a gap, in white with an optional dark edge.
void paintPictogram(QPainter& p, const Body& body, double stroke, double outline) {
    const QPointF shoulders = body.neck - body.up * (stroke * 0.2);
    const double headRadius = stroke * 1.05;
    const QPointF head = shoulders + body.headUp * (stroke * 0.5 + headRadius + stroke * 0.45);
    const auto limbs = {
        std::vector<QPointF>{body.pelvis, shoulders},
        std::vector<QPointF>{shoulders, body.leftArm.joint, body.leftArm.end},
        std::vector<QPointF>{shoulders, body.rightArm.joint, body.rightArm.end},
        std::vector<QPointF>{body.pelvis, body.leftLeg.joint, body.leftLeg.end},
        std::vector<QPointF>{body.pelvis, body.rightLeg.joint, body.rightLeg.end},
    };
    for (int pass = outline > 0 ? 0 : 1; pass < 2; ++pass) {
        const double grow = pass == 0 ? 2 * outline : 0;
        const QColor colour = pass == 0 ? rim : QColor(Qt::white);
        p.setPen(QPen(colour, stroke + grow, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        for (const auto& limb : limbs)
            p.drawPolyline(limb.data(), static_cast<int>(limb.size()));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(head, headRadius + grow / 2, headRadius + grow / 2);
    }
}

} // namespace

QImage drawAppIcon(int size, IconRendering rendering) {
    const bool smooth = rendering == IconRendering::smooth;
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, smooth);

    const double rimWidth = std::max(1.0, size / 22.0);
    p.setPen(Qt::NoPen);
    p.setBrush(rim);
    p.drawEllipse(QRectF(0, 0, size, size));
    p.setBrush(disc);
    p.drawEllipse(QRectF(rimWidth, rimWidth, size - 2 * rimWidth, size - 2 * rimWidth));

    if (size == 16) {
        p.end();
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (sixteenPixelFigure[y][x] == '#')
                    image.setPixel(x, y, qRgb(255, 255, 255));
        return image;
    }

    // Posed in the dance frames' units, then fitted into the disc. Small icons get
    // relatively thicker strokes, so that no limb thins away.
    const Body body = placeBody(iconPose(), BodyMeasures{}, QPointF(0, 0));
    const double strokePixels = size <= 16   ? 1.8
                                : size <= 24 ? 2.2
                                : size <= 32 ? 2.5
                                             : size * 0.06;
    const QRectF box =
        extent({body.pelvis, body.neck, body.headCentre + body.headUp * body.measures.headRadius,
                body.leftArm.end, body.rightArm.end, body.leftArm.joint, body.rightArm.joint,
                body.leftLeg.joint, body.rightLeg.joint, body.leftLeg.end, body.rightLeg.end});
    const double scale = (size * 0.80 - 2.4 * strokePixels) / std::max(box.width(), box.height());
    const double stroke = strokePixels / scale;
    p.translate(size / 2.0, size / 2.0);
    p.scale(scale, scale);
    p.translate(-box.center());
    const double outlinePixels = size >= 32 ? size / 48.0 + 0.5 : 0;
    paintPictogram(p, body, stroke, outlinePixels / scale);
    return image;
}

QImage toIndexedIcon(const QImage& hard) {
    QList<QRgb> table = {qRgba(0, 0, 0, 0)};
    QImage indexed(hard.size(), QImage::Format_Indexed8);
    for (int y = 0; y < hard.height(); ++y) {
        uchar* line = indexed.scanLine(y);
        for (int x = 0; x < hard.width(); ++x) {
            const QRgb pixel = hard.pixel(x, y);
            if (qAlpha(pixel) != 0 && qAlpha(pixel) != 255)
                throw std::logic_error("a hard-edged icon has a half-transparent pixel");
            int index = 0;
            if (qAlpha(pixel) == 255) {
                index = static_cast<int>(table.indexOf(pixel));
                if (index < 0) {
                    if (table.size() == 256)
                        throw std::logic_error("a 256-colour icon needs more than 256 colours");
                    table.append(pixel);
                    index = static_cast<int>(table.size()) - 1;
                }
            }
            line[x] = static_cast<uchar>(index);
        }
    }
    // A full table: readers then see a 256-colour image, whatever few colours it uses.
    while (table.size() < 256)
        table.append(qRgb(0, 0, 0));
    indexed.setColorTable(table);
    return indexed;
}
