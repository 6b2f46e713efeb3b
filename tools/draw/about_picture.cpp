/*
 * Composes one fixed scene from back to front on a 1024-pixel canvas, then shrinks it to 256
 * pixels. The call order is the layering: the backdrop covers the whole canvas, the translucent
 * light goes over it, then sparkles and notes, and the dancer last, in front of everything. The
 * helpers share one QPainter and set their own pen and brush, since those left by the helper
 * before would otherwise carry over.
 */
#include "about_picture.h"

#include "dance.h"
#include "figure_painter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <array>

namespace {

// Drawn four times larger and scaled down, which smooths every edge.
constexpr int finalSize = 256;
constexpr int oversample = 4;
// Canvas side, 256 * 4 = 1024. The stage lines below are fractions of it: the floor begins at y =
// 716.8 and the dancer stands at y = 952.32.
constexpr double S = finalSize * oversample;
constexpr double floorTop = S * 0.70;
constexpr double groundY = S * 0.93;

void paintBackdrop(QPainter& p) {
    QLinearGradient sky(0, 0, 0, floorTop);
    sky.setColorAt(0, QColor(22, 12, 54));
    sky.setColorAt(0.6, QColor(70, 24, 110));
    sky.setColorAt(1, QColor(150, 40, 120));
    p.fillRect(QRectF(0, 0, S, floorTop), sky);

    // Floor tiles in perspective: rows grow toward the viewer, columns fan out from the
    // vanishing point above the stage.
    const std::array<QColor, 3> tiles = {QColor(240, 70, 150), QColor(60, 200, 210),
                                         QColor(250, 200, 60)};
    const QPointF vanishing(S / 2, floorTop - S * 0.55);
    constexpr int rows = 6, columns = 14;
    // Maps a grid corner to the canvas. Squaring the row makes the depth grow: of the floor's
    // height, the first row takes 1/36 and the last 11/36. The column is placed on the bottom edge
    // first, then drawn toward the vanishing point by t, which is 1 at the bottom and about 0.65
    // at the horizon.
    auto floorPoint = [&](double column, double row) {
        const double y = floorTop + (S - floorTop) * (row * row) / (rows * rows);
        // Columns 0 to 14 span -0.6 S to 1.6 S at the bottom. The overhang is needed because the
        // floor narrows with distance; at the horizon it still runs from about -0.21 S to 1.21 S,
        // so no corner stays unpainted.
        const double xAtBottom = S * (column / columns) * 2.2 - S * 0.6;
        const double t = (y - vanishing.y()) / (S - vanishing.y());
        return QPointF(vanishing.x() + (xAtBottom - vanishing.x()) * t, y);
    };
    p.setPen(QPen(QColor(30, 10, 40), S / 300));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            QPolygonF tile;
            tile << floorPoint(c, r) << floorPoint(c + 1, r) << floorPoint(c + 1, r + 1)
                 << floorPoint(c, r + 1);
            QColor colour = tiles[(r + c) % tiles.size()];
            // Fades the floor into the distance: the far row gets a factor of 232, the nearest
            // 122.
            colour = colour.darker(100 + (rows - r) * 22);
            p.setBrush(colour);
            p.drawPolygon(tile);
        }
}

void paintSpotlight(QPainter& p) {
    QPolygonF beam;
    beam << QPointF(S * 0.44, 0) << QPointF(S * 0.56, 0) << QPointF(S * 0.82, groundY)
         << QPointF(S * 0.18, groundY);
    QLinearGradient light(0, 0, 0, groundY);
    light.setColorAt(0, QColor(255, 250, 210, 150));
    light.setColorAt(1, QColor(255, 250, 210, 40));
    p.setPen(Qt::NoPen);
    p.setBrush(light);
    p.drawPolygon(beam);

    // The ellipse flattens the pool onto the floor. Its lower edge, 0.93 S + 0.07 S, just meets
    // the bottom of the canvas.
    QRadialGradient pool(QPointF(S / 2, groundY), S * 0.34);
    pool.setColorAt(0, QColor(255, 250, 220, 190));
    pool.setColorAt(1, QColor(255, 250, 220, 0));
    p.setBrush(pool);
    p.drawEllipse(QPointF(S / 2, groundY), S * 0.34, S * 0.07);
}

// A four-pointed star of radius r. Each side is a curve whose control point is the centre, which
// pulls it inward and leaves sharp tips.
void paintSparkle(QPainter& p, QPointF c, double r, const QColor& colour) {
    QPainterPath star;
    star.moveTo(c + QPointF(0, -r));
    star.quadTo(c, c + QPointF(r, 0));
    star.quadTo(c, c + QPointF(0, r));
    star.quadTo(c, c + QPointF(-r, 0));
    star.quadTo(c, c + QPointF(0, -r));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(star);
}

// An eighth note (one head) or two beamed ones.
void paintNote(QPainter& p, QPointF head, double size, bool beamed, const QColor& colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const double stemWidth = size * 0.16;
    const int heads = beamed ? 2 : 1;
    for (int i = 0; i < heads; ++i) {
        const QPointF h = head + QPointF(i * size * 1.3, -i * size * 0.3);
        // Only the head is tilted; restoring the painter keeps the stem upright.
        p.save();
        p.translate(h);
        p.rotate(-20);
        p.drawEllipse(QPointF(0, 0), size * 0.42, size * 0.3);
        p.restore();
        p.drawRect(QRectF(h.x() + size * 0.3, h.y() - size * 1.6, stemWidth, size * 1.6));
    }
    if (beamed) {
        QPolygonF beam;
        const QPointF a = head + QPointF(size * 0.3, -size * 1.6);
        // The second head sits 1.3 sizes right and 0.3 up, so its stem's top right corner is at
        // 1.6 sizes plus the stem width, 1.9 up. The beam must follow if those offsets change.
        const QPointF b = head + QPointF(size * 1.6 + stemWidth, -size * 1.9);
        beam << a << b << b + QPointF(0, size * 0.35) << a + QPointF(0, size * 0.35);
        p.drawPolygon(beam);
    } else {
        QPainterPath flag;
        const QPointF top = head + QPointF(size * 0.3 + stemWidth, -size * 1.6);
        flag.moveTo(top);
        flag.cubicTo(top + QPointF(size * 0.1, size * 0.5), top + QPointF(size * 0.8, size * 0.6),
                     top + QPointF(size * 0.5, size * 1.2));
        flag.cubicTo(top + QPointF(size * 0.6, size * 0.7), top + QPointF(0, size * 0.6),
                     top + QPointF(0, size * 0.4));
        p.drawPath(flag);
    }
}

void paintDancer(QPainter& p) {
    FigureStyle style;
    style.outline = QColor(26, 16, 40);
    style.skin = QColor(243, 200, 160);
    style.hair = QColor(60, 34, 22);
    style.shirt = QColor(40, 196, 182);
    style.trousers = QColor(250, 250, 245);
    style.shoes = QColor(36, 30, 44);
    style.outlineWidth = S / 170;
    style.antialiased = true;
    // The knee lift with the arm pointing up: the move the loop is named for.
    const Pose pose = dancePose(16);
    const double scale = S / 225;
    const Body body = placeBody(pose, BodyMeasures{}.scaled(scale), QPointF(S / 2, groundY));
    // The dance frames shift the figure sideways; the picture centres it.
    p.save();
    // Takes back four fifths of the pelvis's sideways offset: a pelvis 30 pixels right of the
    // middle ends up 6 right of it. The height is untouched, so the feet stay on groundY.
    p.translate(-(body.pelvis.x() - S / 2) * 0.8, 0);
    paintFigure(p, body, style);
    p.restore();
}

} // namespace

QImage drawAboutPicture() {
    // A new QImage holds undefined pixels, so the backdrop has to cover all of it.
    QImage canvas(static_cast<int>(S), static_cast<int>(S), QImage::Format_RGB32);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing, true);
    paintBackdrop(p);
    paintSpotlight(p);

    const QColor gold(255, 214, 90), white(255, 255, 255), pink(255, 130, 200);
    paintSparkle(p, {S * 0.12, S * 0.16}, S * 0.035, white);
    paintSparkle(p, {S * 0.86, S * 0.10}, S * 0.045, gold);
    paintSparkle(p, {S * 0.78, S * 0.42}, S * 0.025, white);
    paintSparkle(p, {S * 0.20, S * 0.50}, S * 0.03, pink);
    paintSparkle(p, {S * 0.66, S * 0.22}, S * 0.02, white);
    paintNote(p, {S * 0.14, S * 0.36}, S * 0.06, true, gold);
    paintNote(p, {S * 0.80, S * 0.30}, S * 0.055, false, white);
    paintNote(p, {S * 0.86, S * 0.60}, S * 0.045, false, pink);

    paintDancer(p);
    // Painting must be finished before the canvas is read for scaling.
    p.end();
    return canvas.scaled(finalSize, finalSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
