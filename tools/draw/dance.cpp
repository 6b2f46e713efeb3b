#include "dance.h"

#include "figure_painter.h"
#include "pose_curve.h"

#include <QImage>
#include <QPainter>

#include <stdexcept>
#include <string>

namespace {

// Blank pixels kept on every side; the right margin counts from column 249, the last one
// the window shows.
constexpr int margin = 4;
constexpr int visibleWidth = frameWidth - 1;
constexpr int groundY = frameHeight - margin - 2;
const QPointF groundMiddle(visibleWidth / 2.0, groundY);
// The figure as large as the highest reach of the arms allows.
constexpr double figureScale = 1.1;

// A step-touch with a disco point, danced to the right and then mirrored to the left:
// close with a low clap, step out and point up, close the feet and point down across the
// body, point up again on a knee lift, step back with the arms open, and land in the clap.
std::vector<PoseCurve::Key> halfLoop() {
    Pose clap;
    clap.pelvisDrop = 9;
    clap.leftShoulder = 22;
    clap.leftElbow = -80;
    clap.rightShoulder = 22;
    clap.rightElbow = -80;
    clap.leftFootX = -20;
    clap.rightFootX = 20;

    Pose pointUp;
    pointUp.pelvisX = 14;
    pointUp.pelvisDrop = 2;
    pointUp.torsoLean = -5;
    pointUp.headTilt = 10;
    pointUp.rightShoulder = 150;
    pointUp.rightElbow = 8;
    pointUp.leftShoulder = 40;
    pointUp.leftElbow = -110;
    pointUp.leftFootX = -20;
    pointUp.rightFootX = 44;

    Pose pointDown;
    pointDown.pelvisX = 26;
    pointDown.pelvisDrop = 12;
    pointDown.torsoLean = 6;
    pointDown.headTilt = -8;
    pointDown.rightShoulder = -30;
    pointDown.rightElbow = -5;
    pointDown.leftShoulder = 45;
    pointDown.leftElbow = -115;
    pointDown.leftFootX = 16;
    pointDown.rightFootX = 44;

    Pose kneeLift = pointUp;
    kneeLift.pelvisX = 30;
    kneeLift.pelvisDrop = 3;
    kneeLift.torsoLean = -3;
    kneeLift.rightShoulder = 158;
    kneeLift.leftShoulder = 50;
    kneeLift.leftElbow = -100;
    kneeLift.leftFootX = 18;
    kneeLift.leftFootLift = 24;

    Pose openArms;
    openArms.pelvisX = 10;
    openArms.pelvisDrop = 8;
    openArms.headTilt = -4;
    openArms.leftShoulder = 100;
    openArms.leftElbow = 20;
    openArms.rightShoulder = 95;
    openArms.rightElbow = 25;
    openArms.leftFootX = -20;
    openArms.rightFootX = 44;

    constexpr double beat = danceFrameCount / 10.0;
    return {{clap, beat}, {pointUp, beat}, {pointDown, beat}, {kneeLift, beat}, {openArms, beat}};
}

const PoseCurve& danceCurve() {
    static const PoseCurve curve = [] {
        std::vector<PoseCurve::Key> keys = halfLoop();
        const std::size_t half = keys.size();
        for (std::size_t i = 0; i < half; ++i)
            keys.push_back({mirrored(keys[i].pose), keys[i].duration});
        return PoseCurve(keys);
    }();
    return curve;
}

std::uint8_t colourIndex(QRgb rgb, int x, int y) {
    switch (rgb & 0xffffff) {
    case 0x000000:
        return frameBlack;
    case 0xff0000:
        return frameRed;
    case 0xffffff:
        return frameWhite;
    }
    throw std::logic_error("a dance frame holds a colour other than black, red and white at " +
                           std::to_string(x) + "," + std::to_string(y));
}

} // namespace

Pose dancePose(int frameNumber) {
    return danceCurve().at(frameNumber - 1);
}

Body danceBody(const Pose& pose) {
    return placeBody(pose, BodyMeasures{}.scaled(figureScale), groundMiddle);
}

IndexedFrame renderDanceFrame(int frameNumber) {
    QImage image(frameWidth, frameHeight, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 0));
    {
        QPainter painter(&image);
        paintFigure(painter, danceBody(dancePose(frameNumber)), FigureStyle{});
    }
    IndexedFrame frame;
    for (int y = 0; y < frameHeight; ++y) {
        for (int x = 0; x < frameWidth; ++x) {
            const std::uint8_t index = colourIndex(image.pixel(x, y), x, y);
            const bool inMargin =
                x < margin || x >= visibleWidth - margin || y < margin || y >= frameHeight - margin;
            if (inMargin && index != frameRed)
                throw std::logic_error("dance frame " + std::to_string(frameNumber) +
                                       " reaches into the margin at " + std::to_string(x) + "," +
                                       std::to_string(y));
            frame.pixels[y * frameWidth + x] = index;
        }
    }
    return frame;
}
