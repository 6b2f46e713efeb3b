#pragma once
// A window standing on a Wayland desktop as a layer surface
// (zwlr_layer_shell_v1, through layer-shell-qt): above or among the desktop's
// windows by its layer, on every workspace, placed by margins from the
// output's top left corner, taking the keyboard only when it is activated, and
// hit only inside the window's mask (QtWayland makes the mask the surface's
// input region). Ordinary windows have none of these on Wayland.
//
// Contract:
// - CompositorOffersLayerShell() is asked before the application object
//   exists: it connects to the compositor WAYLAND_DISPLAY names, reads the
//   globals it announces in one round trip and disconnects; later calls give
//   the first answer. It is false where the build has no layer shell
//   (layer-shell-qt for Qt 6 was not found), or no compositor answers.
// - Make(window, onTop) is called after the window's native window exists
//   (winId()) and before its first show; it places the window at the centre
//   of its output, in the layer SetOnTop(onTop) chooses, and answers nullptr
//   where the window cannot be a layer surface (another Qt platform than
//   Wayland, no layer shell), and the window then stays as it is. The
//   surface lives as long as the window. SetOnTop() changing the layer of a
//   shown window shows it anew (hide, show), so that it takes the layer at
//   once even where nothing shows it.
// - SetOnTop(true): the overlay layer, above every window, full-screen ones
//   too; false: the top layer, above ordinary windows and below full-screen
//   ones (the layers beneath ordinary windows could never be brought forward).
// - While a message box of the program is shown (an error report), the
//   window stands in the bottom layer, beneath ordinary windows: the box is an
//   ordinary window, and a layer above would cover it where they overlap (on
//   Wayland the box cannot be placed beside the window). Once no box is
//   shown any more it returns to the layer SetOnTop() chose.
// - MoveTo() and Position() speak of the window's top left corner on its
//   output, in the output's logical pixels.
// - Drag(pressed, pointer, commit) is called at each pointer motion while the
//   window is dragged, with the places in the window where the button went
//   down and where the pointer is now, as the motion event tells them; it
//   moves the window so that the spot pressed is under the pointer again, and
//   calls commit() to have the window's surface committed at once (a repaint).
// GUI thread only, after the first, which may run on any thread alone.

#include <QPoint>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>
#include <utility>

struct wl_callback;
struct wl_callback_listener;
class QObject;
class QWindow;

class LayerSurface {
public:
    // Qt runs on its Wayland platform: the only one where Make() can succeed.
    static bool PlatformIsWayland();
    static bool CompositorOffersLayerShell();
    static std::unique_ptr<LayerSurface> Make(QWindow& window, bool onTop);
    ~LayerSurface();

    void SetOnTop(bool on);
    void MoveTo(QPoint topLeft);
    void Drag(QPoint pressed, QPoint pointer, const std::function<void()>& commit);
    QPoint Position() const { return position_; }
    // The window's top left corner at the centre of its output.
    QPoint Centre() const;

private:
    static bool askCompositor();
    class PressWatch;
    class BoxWatch;
    void applyLayer();
    static const wl_callback_listener kSyncListener;
    void Synced(wl_callback* callback);
    void setMargins(QPoint topLeft);
    LayerSurface(QWindow& window, QObject* shellWindow);

    QWindow& window_;
    QObject* shellWindow_; // layer-shell-qt's record of the window, which owns it
    QPoint position_;      // as last asked for
    QPoint heardAt_;       // as the compositor had it when it told the latest pointer event
    std::deque<std::pair<wl_callback*, QPoint>> syncs_; // moves it has not answered yet
    QPoint atPress_;                                    // where it stood when the button went down
    bool pressRelative_ = false;   // the compositor tells a drag relative to atPress_
    QPointer<QObject> pressWatch_; // the window's child, gone with it
    QPointer<QObject> boxWatch_;   // the window's child too
    bool onTop_ = false;           // as SetOnTop() asked
    bool beneathBoxes_ = false;    // a message box of the program is shown
};
