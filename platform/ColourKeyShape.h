#pragma once
// The shape of a window whose key colour is see-through, kept right for the
// desktop it is on.
//
// Contract:
// - Where no compositing manager runs (CompositorWatch.h), the
//   shape given to Set() is the window's bounding shape: X neither draws nor
//   hits what lies outside it. On X11 it is set on the window's X id, not with
//   QWidget::setMask, so QWidget::mask() stays empty there: Qt cuts every
//   repaint it hands to X to a widget's mask, one image request per rectangle
//   (hundreds for a figure), where X clips one request to the shape itself.
//   Off X11, and with a scale factor that is not whole, it is setMask.
// - Some compositors ignore bounding shapes (wlroots' XWayland shows the whole
//   rectangle, with whatever was drawn there last). So where a compositor runs
//   when the window is made, the window gets a 32-bit ARGB visual
//   (Transparent() is true: paint the key colour fully transparent), and
//   while a compositor runs, the shape is set for input only, on the window's
//   own X id: the compositor blends the figure over the desktop, and clicks
//   outside the shape go through where the compositor honours input shapes.
// - The visual is chosen once, in the constructor, which must run before the
//   window has a native window (where a compositor runs, it makes it, to see
//   that the visual is 32-bit; a screen without one keeps the bounding shape).
//   When a compositor starts or stops later (an XFixes selection event), only
//   the shapes change: the native window stays, as a new one would be placed
//   anew by the window manager. A window made 24-bit keeps its bounding shape
//   under a later compositor; without a compositor at start the window costs
//   the X server what a plain one does.
// - On Wayland the window gets an alpha channel (Transparent() is true) and the
//   shape is for input only: the mask of its native window (QWindow::setMask),
//   which QtWayland makes the surface's input region. Off X11 and Wayland,
//   Transparent() is false.
// GUI thread only.

#include <QObject>
#include <QRegion>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <vector>

class QWidget;

class ColourKeyShape : public QObject {
    Q_OBJECT
public:
    explicit ColourKeyShape(QWidget& window);
    ~ColourKeyShape() override;

    // The window has an alpha channel: the key colour is to be painted with alpha 0.
    bool Transparent() const { return transparent_; }
    // The shape is set for input only (a compositor runs and the window is ARGB).
    bool InputOnly() const { return inputOnly_; }
    // The window's shape, in its own coordinates. `repainted` is the part of
    // the window the caller repaints right after: what the new shape uncovers
    // there is not reported to Qt as exposed (Qt would hand it to X twice).
    void Set(const QRegion& shape, const QRect& repainted = QRect());

private:
    class OwnExposures;
    void CompositorChanged(bool running);
    // Sets the window's bounding or input shape on its X id (nullptr: none);
    // false where that cannot be done (off X11, a scale factor not whole).
    bool SetShapeOnX(xcb_shape_kind_t kind, const QRegion* shape, const QRect& repainted = QRect());

    QWidget& window_;
    bool transparent_ = false;
    bool inputOnly_ = false;
    bool onWayland_ = false; // the shape goes to the native window's mask, not to X
    QRegion shape_;
    OwnExposures* ownExposures_ = nullptr;
    std::vector<xcb_rectangle_t> rects_;
};
