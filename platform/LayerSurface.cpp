#include "LayerSurface.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QWindow>

#ifdef PELLAMOR_LAYER_SHELL
#include <LayerShellQt/Window>
#include <QtGui/qguiapplication_platform.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#endif

bool LayerSurface::PlatformIsWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

#ifdef PELLAMOR_LAYER_SHELL

namespace {

using ShellWindow = LayerShellQt::Window;

void announced(void* found, wl_registry*, uint32_t, const char* interface, uint32_t) {
    if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0)
        *static_cast<bool*>(found) = true;
}

void withdrawn(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {announced, withdrawn};

} // namespace

// Notes the surface's place when a button goes down on it.
class LayerSurface::PressWatch : public QObject {
public:
    PressWatch(LayerSurface& surface) : QObject(&surface.window_), surface_(surface) {
        surface.window_.installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress)
            surface_.atPress_ = surface_.position_;
        return false;
    }

private:
    LayerSurface& surface_;
};

// Puts the surface beneath ordinary windows while a message box of the
// program is shown, and back when none is.
class LayerSurface::BoxWatch : public QObject {
public:
    BoxWatch(LayerSurface& surface) : QObject(&surface.window_), surface_(surface) {
        qApp->installEventFilter(this);
        update();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) &&
            qobject_cast<QMessageBox*>(watched))
            // Counted once the event is over: a box being hidden is still shown now.
            QMetaObject::invokeMethod(this, &BoxWatch::update, Qt::QueuedConnection);
        return false;
    }

private:
    void update() {
        const QWidgetList windows = QApplication::topLevelWidgets();
        const bool shown = std::any_of(windows.begin(), windows.end(), [](const QWidget* window) {
            return qobject_cast<const QMessageBox*>(window) && window->isVisible();
        });
        if (shown == surface_.beneathBoxes_)
            return;
        surface_.beneathBoxes_ = shown;
        surface_.applyLayer();
    }

    LayerSurface& surface_;
};

const wl_callback_listener LayerSurface::kSyncListener = {
    [](void* surface, wl_callback* callback, uint32_t) {
        static_cast<LayerSurface*>(surface)->Synced(callback);
    }};

bool LayerSurface::CompositorOffersLayerShell() {
    static int offers = -1; // asked once: the compositor's globals stay
    if (offers < 0)
        offers = askCompositor() ? 1 : 0;
    return offers == 1;
}

bool LayerSurface::askCompositor() {
    // A connection handed over in WAYLAND_SOCKET can be taken only once: it is Qt's.
    if (qEnvironmentVariableIsSet("WAYLAND_SOCKET"))
        return false;
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return false;
    bool found = false;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &found);
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return answered && found;
}

std::unique_ptr<LayerSurface> LayerSurface::Make(QWindow& window, bool onTop) {
    // Asked again where the command line chose Wayland: on a compositor
    // without layer shell the window could not be shown at all.
    if (!PlatformIsWayland() || !window.handle() || !CompositorOffersLayerShell())
        return nullptr;
    ShellWindow* shell = ShellWindow::get(&window);
    if (!shell)
        return nullptr;
    shell->setScope(QStringLiteral("pellamor"));
    // Placed by its margins from the top left corner, over the whole output:
    // the zones that panels keep for themselves do not push it aside.
    shell->setAnchors(ShellWindow::Anchors(ShellWindow::AnchorTop | ShellWindow::AnchorLeft));
    shell->setExclusiveZone(-1);
    // Keys only once it is activated (the tray's click), never taken by showing up.
    shell->setKeyboardInteractivity(ShellWindow::KeyboardInteractivityOnDemand);
    std::unique_ptr<LayerSurface> surface(new LayerSurface(window, shell));
    surface->pressRelative_ = qEnvironmentVariableIsSet("SWAYSOCK");
    surface->pressWatch_ = new PressWatch(*surface);
    surface->onTop_ = onTop;
    surface->boxWatch_ = new BoxWatch(*surface);
    surface->applyLayer();
    surface->MoveTo(surface->Centre());
    return surface;
}

void LayerSurface::SetOnTop(bool on) {
    onTop_ = on;
    applyLayer();
}

void LayerSurface::applyLayer() {
    auto* shell = static_cast<ShellWindow*>(shellWindow_);
    const ShellWindow::Layer layer = beneathBoxes_ ? ShellWindow::LayerBottom
                                     : onTop_      ? ShellWindow::LayerOverlay
                                                   : ShellWindow::LayerTop;
    if (shell->layer() == layer)
        return;
    shell->setLayer(layer);
    // A new layer counts from the surface's next commit, and a surface that
    // nothing shows (beneath a full-screen window) has Qt paint and commit no
    // more: shown anew, it takes its new layer at once.
    if (window_.isVisible()) {
        window_.hide();
        window_.show();
    }
}

void LayerSurface::MoveTo(QPoint topLeft) {
    setMargins(topLeft);
    if (syncs_.empty())
        heardAt_ = topLeft;
}

void LayerSurface::setMargins(QPoint topLeft) {
    position_ = topLeft;
    static_cast<ShellWindow*>(shellWindow_)->setMargins(QMargins(topLeft.x(), topLeft.y(), 0, 0));
}

void LayerSurface::Drag(QPoint pressed, QPoint pointer, const std::function<void()>& commit) {
    // The pointer's place is told relative to where the compositor had the
    // surface when it moved: until the compositor has taken the last move,
    // that is the place before it, so each move is measured from there. sway
    // tells it, while the button is held, relative to the surface's place at
    // the press.
    const QPoint wanted = (pressRelative_ ? atPress_ : heardAt_) + pointer - pressed;
    if (wanted == position_)
        return;
    auto* wayland = qGuiApp->nativeInterface<QNativeInterface::QWaylandApplication>();
    setMargins(wanted);
    commit();
    if (!wayland)
        return;
    // The compositor answers a sync after the commit before it: every event
    // after that answer is told relative to the new place.
    wl_callback* sync = wl_display_sync(wayland->display());
    syncs_.push_back({sync, wanted});
    wl_callback_add_listener(sync, &kSyncListener, this);
}

void LayerSurface::Synced(wl_callback* callback) {
    while (!syncs_.empty()) {
        const auto [sync, position] = syncs_.front();
        syncs_.pop_front();
        wl_callback_destroy(sync);
        if (sync == callback) {
            heardAt_ = position;
            return;
        }
    }
}

#else // built without layer shell: no window is ever one

bool LayerSurface::CompositorOffersLayerShell() {
    return false;
}

bool LayerSurface::askCompositor() {
    return false;
}

std::unique_ptr<LayerSurface> LayerSurface::Make(QWindow&, bool) {
    return nullptr;
}

void LayerSurface::SetOnTop(bool) {}

void LayerSurface::Drag(QPoint, QPoint, const std::function<void()>&) {}

void LayerSurface::MoveTo(QPoint topLeft) {
    position_ = topLeft;
    heardAt_ = topLeft;
}

#endif

LayerSurface::LayerSurface(QWindow& window, QObject* shellWindow)
    : window_(window), shellWindow_(shellWindow) {}

LayerSurface::~LayerSurface() {
#ifdef PELLAMOR_LAYER_SHELL
    delete pressWatch_;
    delete boxWatch_;
    for (const auto& [sync, position] : syncs_)
        wl_callback_destroy(sync);
#endif
}

QPoint LayerSurface::Centre() const {
    const QScreen* screen = window_.screen() ? window_.screen() : QGuiApplication::primaryScreen();
    const QSize output = screen ? screen->size() : QSize();
    return QPoint((output.width() - window_.width()) / 2, (output.height() - window_.height()) / 2);
}
