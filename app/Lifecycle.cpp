#include "Lifecycle.h"

#include "AudioOutput.h"
#include "CommandLine.h"
#include "DesktopCheck.h"
#include "MediaControls.h"
#include "NoTrayNotice.h"
#include "SingleInstance.h"
#include "TApplication.h"
#include "TForm2.h"
#include "TempTrackFile.h"
#include "TrayMenu.h"
#include "WindowActivation.h"
#include "uSettings.h"
#include "uUber.h"

#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

void say(std::FILE* stream, const QString& text) {
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stream);
}

// What a later copy asks, as the tray menu's items would: the quit request runs the quit
// command itself.
void answer(StartRequest::Ask ask) {
    if (!Form2)
        return;
    switch (ask) {
    case StartRequest::Ask::ComeForward:
        BringWindowForward(*Form2);
        break;
    case StartRequest::Ask::OpenSettings:
        Settings1Click();
        break;
    case StartRequest::Ask::OpenAbout:
        ber1Click();
        break;
    case StartRequest::Ask::Quit:
        Form2->Quit();
        break;
    }
}

// Every way out removes what this run made, also an exit() from inside Qt (the X server gone):
// each run makes its own private directory, so none may be left behind.
void removeWhatThisRunMade() {
    TempTrackFile::DeleteAll();
    SingleInstance::Release();
}

// Error boxes still open at the end belong to no window: they go before the application object.
void closeErrorBoxes() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        if (qobject_cast<QMessageBox*>(window) && !window->parent())
            delete window;
}

const char* const kNoAnswer =
    "pellamor: a Pellamor runs but does not answer; no second one is started";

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
    // Quitting needs no display and starts nothing.
    if (request.ask == StartRequest::Ask::Quit) {
        if (SingleInstance::Tell(RequestWord(request.ask)) != SingleInstance::Outcome::Unanswered)
            return 0;
        say(stderr, QString::fromLatin1(kNoAnswer));
        return ExitRunningCopyDoesNotAnswer;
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
    switch (SingleInstance::ClaimOrTell(RequestWord(request.ask))) {
    case SingleInstance::Outcome::Told:
        return 0;
    case SingleInstance::Outcome::Unanswered:
        say(stderr, QString::fromLatin1(kNoAnswer));
        return ExitRunningCopyDoesNotAnswer;
    case SingleInstance::Outcome::First:
    case SingleInstance::Outcome::NoCopy:
        break;
    }
    std::atexit(removeWhatThisRunMade);
    TempTrackFile::RemoveLeftOvers();
    SingleInstance::ListenForLaterCopies(&application, [](const QByteArray& word) {
        if (const auto ask = AskOfRequest(word))
            TApplication::Guarded([ask] { answer(*ask); });
    });

    CreateWindows();
    // The first track has started: the desktop's media controls may hear of it now.
    auto* mediaControls = new MediaControls;
    mediaControls->Register();

    Form2->show(); // it centres itself on its first show
    // Started from the desktop entry's action with no copy running.
    if (request.ask != StartRequest::Ask::ComeForward)
        TApplication::Guarded([&request] { answer(request.ask); });
    SayIfNoTrayComes(&application);
    const int exitCode = application.exec();

    delete mediaControls;
    DestroyWindows();
    closeErrorBoxes();
    removeWhatThisRunMade();
    return exitCode;
}
