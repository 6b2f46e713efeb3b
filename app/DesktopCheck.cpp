#include "DesktopCheck.h"

#include "LayerSurface.h"
#include "X11Connection.h"

#include <QtGlobal>

#include <cstdio>

namespace {

// "wayland" or "wayland-egl", alone or with the plugin's options after a colon,
// or first in a list of platforms to try.
bool namesWayland(const QString& platforms) {
    return platforms.section(QLatin1Char(';'), 0, 0)
        .section(QLatin1Char(':'), 0, 0)
        .startsWith(QLatin1String("wayland"));
}

} // namespace

void PrepareEnvironment(const StartRequest& request) {
    if (!request.platform.isEmpty())
        return; // the command line's choice is Qt's, as given
    const QString chosen = qEnvironmentVariable("QT_QPA_PLATFORM");
    const bool onWayland = qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    if (!chosen.isEmpty() && !namesWayland(chosen))
        return;
    if (chosen.isEmpty() && !onWayland)
        return;
    // The dancer can stand on a Wayland desktop as a layer surface only; its
    // shape, place and stay-on-top need X11 anywhere else.
    if (onWayland && LayerSurface::CompositorOffersLayerShell()) {
        // XWayland still, should Qt's Wayland platform not be installed.
        if (chosen.isEmpty())
            qputenv("QT_QPA_PLATFORM", "wayland;xcb");
        return;
    }
    if (chosen.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return;
    }
    // Asked for Wayland where the dancer would be a box: XWayland, if it is there.
    if (!X11DisplayReachable(qEnvironmentVariable("DISPLAY")))
        return;
    std::fprintf(stderr,
                 "pellamor: QT_QPA_PLATFORM=%s cannot show the dancer's shape on this "
                 "desktop; Pellamor runs through XWayland instead\n",
                 chosen.toLocal8Bit().constData());
    qputenv("QT_QPA_PLATFORM", "xcb");
}

QString ChosenPlatform(const StartRequest& request) {
    if (!request.platform.isEmpty())
        return request.platform;
    if (QString chosen = qEnvironmentVariable("QT_QPA_PLATFORM"); !chosen.isEmpty())
        return chosen;
    // Qt takes a Wayland session's word for it, except on GNOME.
    const bool gnome = qEnvironmentVariable("XDG_CURRENT_DESKTOP")
                           .contains(QLatin1String("gnome"), Qt::CaseInsensitive) ||
                       qEnvironmentVariable("XDG_SESSION_DESKTOP")
                           .contains(QLatin1String("gnome"), Qt::CaseInsensitive);
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") && !gnome)
        return QStringLiteral("wayland");
    return QStringLiteral("xcb");
}

QString WhyNoDesktop(const StartRequest& request) {
    // "xcb" alone, or with the plugin's options after a colon; a list of
    // platforms to try is Qt's to work through.
    if (ChosenPlatform(request).section(QLatin1Char(':'), 0, 0) != QLatin1String("xcb"))
        return {};
    const bool fromOption = !request.display.isEmpty();
    const QString display = fromOption ? request.display : qEnvironmentVariable("DISPLAY");
    if (display.isEmpty())
        return QStringLiteral("pellamor: Pellamor needs a desktop session, and DISPLAY is not set");
    if (X11DisplayReachable(display))
        return {};
    return QStringLiteral("pellamor: Pellamor needs a desktop session, and the display \"%1\" %2 "
                          "cannot be reached")
        .arg(display, fromOption ? QStringLiteral("given with -display")
                                 : QStringLiteral("named by DISPLAY"));
}
