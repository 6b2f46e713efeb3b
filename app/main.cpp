// Pellamor: a dancing figure on the desktop, with music.

#include "SharedState.h"
#include "TApplication.h"
#include "TForm2.h"
#include "uSettings.h"
#include "uUber.h"

#include <QScreen>
#include <QStyle>

namespace {

// Window placement, shaping and stay-on-top need X11: on a Wayland desktop the
// program runs through XWayland unless the user has chosen a Qt platform.
void preferXcbOnWayland() {
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

void showCentred(QWidget* window) {
    const QRect screen = window->screen()->geometry();
    window->move(screen.center() - QPoint(window->width() / 2, window->height() / 2));
    window->show();
}

} // namespace

int main(int argc, char** argv) {
    preferXcbOnWayland();
    TApplication application(argc, argv);

    new TForm2;
    new TForm1;
    new TForm3;

    showCentred(Form2);
    const int exitCode = application.exec();

    delete Form3;
    delete Form1;
    delete Form2;
    return exitCode;
}
