#include "Lifecycle.h"

#include "AudioOutput.h"
#include "CommandLine.h"
#include "DesktopCheck.h"
#include "MediaControls.h"
#include "SingleInstance.h"
#include "TApplication.h"
#include "TForm2.h"
#include "TempTrackFile.h"
#include "TrayMenu.h"
#include "WindowActivation.h"
#include "uSettings.h"
#include "uUber.h"

#include <cstdio>
#include <thread>

namespace {

void say(std::FILE* stream, const QString& text) {
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stream);
}

QStringList argumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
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
    // What the command line asks is answered before anything is touched: no
    // window, no sound, no running copy.
    const StartRequest request = ReadCommandLine(argumentsOf(argc, argv));
    switch (request.action) {
    case StartRequest::Action::ShowHelp:
    case StartRequest::Action::ShowVersion:
        say(stdout, request.text);
        return ExitToldWhatWasAsked;
    case StartRequest::Action::Refuse:
        say(stderr, request.text);
        return ExitBadCommandLine;
    case StartRequest::Action::Run:
        break;
    }
    // The environment is written while this is the only thread: setenv beside a
    // getenv on another thread is undefined.
    PrepareEnvironment(request);
    if (const QString why = WhyNoDesktop(request); !why.isEmpty()) {
        say(stderr, why);
        return ExitNoDesktop;
    }
    // The connection to the sound server is made while Qt starts, so that the first track is
    // heard as soon as the dancer is up.
    const std::jthread soundStart(&AudioOutput::prepare);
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
    // The first track has started: the desktop's media controls may hear of it now.
    auto* mediaControls = new MediaControls;
    mediaControls->Register();

    Form2->show(); // it centres itself on its first show
    const int exitCode = application.exec();

    delete mediaControls;
    DestroyWindows();
    // Every way out ends here, the end of the session too: each run makes its
    // own private directory, so none may be left behind.
    TempTrackFile::DeleteAll();
    return exitCode;
}
