#include "DesktopCheck.h"

#include <QtGlobal>

#include <xcb/xcb.h>

void PrepareEnvironment() {
    // Window placement, shaping and stay-on-top need X11.
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") &&
        !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

QString ChosenPlatform(const StartRequest& request) {
    if (!request.platform.isEmpty())
        return request.platform;
    if (const QString chosen = qEnvironmentVariable("QT_QPA_PLATFORM"); !chosen.isEmpty())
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
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    const bool reached = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (reached)
        return {};
    return QStringLiteral("pellamor: Pellamor needs a desktop session, and the display \"%1\" %2 "
                          "cannot be reached")
        .arg(display, fromOption ? QStringLiteral("given with -display")
                                 : QStringLiteral("named by DISPLAY"));
}
