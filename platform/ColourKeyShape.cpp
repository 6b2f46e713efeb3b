#include "ColourKeyShape.h"

#include "CompositorWatch.h"
#include "X11Connection.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/shape.h>

#include <cstdlib>

// Keeps from Qt the exposures that the last bounding shape caused inside the
// part its caller repaints right after: Qt would hand that part to X again.
class ColourKeyShape::OwnExposures : public QAbstractNativeEventFilter {
public:
    OwnExposures() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~OwnExposures() override {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    // After a bounding shape request: its sequence number, and what is repainted next.
    void Expect(xcb_window_t window, unsigned int sequence, const QRect& repainted) {
        window_ = window;
        sequence_ = uint16_t(sequence);
        repainted_ = repainted;
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (repainted_.isEmpty() || eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_EXPOSE)
            return false;
        const auto* expose = static_cast<const xcb_expose_event_t*>(message);
        // An exposure carries the number of the last request of ours the server
        // had read: the shape's, for those the shape caused.
        if (expose->window != window_ || expose->sequence != sequence_)
            return false;
        if (repainted_.contains(QRect(expose->x, expose->y, expose->width, expose->height)))
            return true;
        repainted_ = QRect(); // something else exposed the window: Qt gets the rest
        return false;
    }

private:
    xcb_window_t window_ = XCB_WINDOW_NONE;
    uint16_t sequence_ = 0;
    QRect repainted_; // in the window's device pixels
};

ColourKeyShape::ColourKeyShape(QWidget& window) : QObject(&window), window_(window) {
    if (!X11Connection()) {
        // A Wayland compositor blends every surface with an alpha channel, and
        // the window's mask becomes its input region there.
        if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
            window_.setAttribute(Qt::WA_TranslucentBackground);
            transparent_ = true;
            inputOnly_ = true;
            onWayland_ = true;
        }
        return;
    }
    ownExposures_ = new OwnExposures;
    CompositorWatch* watch = CompositorWatch::Start(this);
    if (!watch)
        return;
    if (watch->RanAtStart()) {
        // Chosen now, for good: Qt gives a top-level with a translucent
        // background a 32-bit visual when it makes the native window, if the
        // screen has one; without one the window stays cut to its shape.
        window_.setAttribute(Qt::WA_TranslucentBackground);
        transparent_ = X11DepthOf(xcb_window_t(window_.winId())) == 32;
        inputOnly_ = transparent_;
    }
    connect(watch, &CompositorWatch::Changed, this, &ColourKeyShape::CompositorChanged);
}

ColourKeyShape::~ColourKeyShape() {
    delete ownExposures_;
}

void ColourKeyShape::Set(const QRegion& shape, const QRect& repainted) {
    shape_ = shape;
    if (onWayland_) {
        // The native window's own mask, not the widget's: Qt would cut every
        // repaint to a widget's mask, and what the old shape covered beyond the
        // new one would never be painted transparent again.
        window_.winId();
        window_.windowHandle()->setMask(shape_);
    } else if (inputOnly_)
        SetShapeOnX(XCB_SHAPE_SK_INPUT, &shape_);
    else if (!SetShapeOnX(XCB_SHAPE_SK_BOUNDING, &shape_, repainted))
        window_.setMask(shape_);
}

void ColourKeyShape::CompositorChanged(bool running) {
    const bool inputOnly = running && transparent_;
    if (inputOnly == inputOnly_)
        return;
    inputOnly_ = inputOnly;
    if (inputOnly_) {
        // The whole window drawn, the key pixels transparent.
        if (!SetShapeOnX(XCB_SHAPE_SK_BOUNDING, nullptr))
            window_.clearMask();
        SetShapeOnX(XCB_SHAPE_SK_INPUT, &shape_);
    } else {
        SetShapeOnX(XCB_SHAPE_SK_INPUT, nullptr); // input follows the bounding shape again
        if (!SetShapeOnX(XCB_SHAPE_SK_BOUNDING, &shape_))
            window_.setMask(shape_);
    }
}

bool ColourKeyShape::SetShapeOnX(xcb_shape_kind_t kind, const QRegion* shape,
                                 const QRect& repainted) {
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return false;
    // The window's own X id, made now if the window has none yet.
    const auto id = xcb_window_t(window_.winId());
    // X counts device pixels: a whole scale factor multiplies every rectangle.
    const qreal ratio = window_.windowHandle() ? window_.windowHandle()->devicePixelRatio() : 1.0;
    const int scale = qRound(ratio);
    if (scale < 1 || qreal(scale) != ratio)
        return false;
    if (!shape) {
        xcb_shape_mask(connection, XCB_SHAPE_SO_SET, kind, id, 0, 0, XCB_PIXMAP_NONE);
    } else {
        rects_.clear(); // kept between calls: no allocation per frame
        for (const QRect& r : *shape)
            rects_.push_back({int16_t(r.x() * scale), int16_t(r.y() * scale),
                              uint16_t(r.width() * scale), uint16_t(r.height() * scale)});
        // A region's rectangles come in bands from top to bottom, each sorted
        // from left to right: the server need not sort them again.
        const xcb_void_cookie_t request =
            xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_YX_BANDED,
                                 id, 0, 0, uint32_t(rects_.size()), rects_.data());
        if (kind == XCB_SHAPE_SK_BOUNDING && ownExposures_)
            ownExposures_->Expect(id, request.sequence,
                                  QRect(repainted.topLeft() * scale, repainted.size() * scale));
    }
    // Not written out here: it goes with the next requests Qt writes out (before
    // a frame's picture, which follows it on the same connection, or at the
    // latest before Qt's event loop waits), not in a write of its own.
    return true;
}
