#include "Lifecycle.h"

#include "AudioOutput.h"
#include "SingleInstance.h"
#include "TApplication.h"
#include "TForm2.h"
#include "TrayMenu.h"
#include "WindowActivation.h"
#include "uSettings.h"
#include "uUber.h"

#include <thread>

namespace {

// Window placement, shaping and stay-on-top need X11: on a Wayland desktop the
// program runs through XWayland unless the user has chosen a Qt platform.
void preferXcbOnWayland() {
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

} // namespace

void CreateWindows() {
    new TForm2;
    SetUpTrayMenu(*Form2);
    new TForm1;
    new TForm3;
    SetTrayMenuWindows(*Form1, *Form3);
}

void DestroyWindows() {
    delete Form3;
    Form3 = nullptr;
    delete Form1;
    Form1 = nullptr;
    delete Form2;
    Form2 = nullptr;
}

int RunPellamor(int argc, char** argv) {
    // The connection to the sound server is made while Qt starts, so that the first track is
    // heard as soon as the dancer is up.
    const std::jthread soundStart(&AudioOutput::prepare);
    preferXcbOnWayland();
    // Whole scale factors only: the figure and its shape are pixel art, which
    // stays crisp and keeps its shape only when every pixel becomes a square.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Floor);
    TApplication application(argc, argv);
    if (SingleInstance::AskRunningCopyToComeForward())
        return 0;
    SingleInstance::ListenForLaterCopies(&application, [] {
        if (Form2)
            TApplication::Guarded([] { BringWindowForward(*Form2); });
    });

    CreateWindows();
    Form2->show(); // it centres itself on its first show
    const int exitCode = application.exec();
    DestroyWindows();
    return exitCode;
}
