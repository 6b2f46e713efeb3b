#include "TApplication.h"

#include <QDebug>
#include <QMessageBox>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const char byte = 1;
    // Only async-signal-safe work here; the GUI thread does the rest.
    [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
}

QString describe(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unbekannter Fehler");
    }
}

} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The name alone: a display name set as well would be appended to every
    // window's caption ("Einstellungen — Pellamor"), and each window has its own.
    setApplicationName(Title());
    setDesktopFileName(QStringLiteral("pellamor"));
    // The dancer is the main window; closing the others never ends the program.
    setQuitOnLastWindowClosed(false);
    installSignalPipe();
    connect(this, &QGuiApplication::commitDataRequest, this, [](QSessionManager&) { Halt(); });
}

TApplication::~TApplication() {
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    for (int& fd : signalPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void TApplication::installSignalPipe() {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // without the pipe the default signal actions still end the program
    signalNotifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(signalNotifier_, &QSocketNotifier::activated, this, &TApplication::onSignalPipe);
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
        sigaction(sig, &action, nullptr);
}

void TApplication::onSignalPipe() {
    char buffer[16];
    while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
    }
    Halt();
}

void TApplication::Halt() {
    QCoreApplication::exit(0);
}

void TApplication::ShowException(const QString& text) {
    // Also on standard error, where a desktop session keeps it.
    qWarning().noquote() << Title() + QStringLiteral(": ") + text;
    auto* box = new QMessageBox(QMessageBox::Critical, Title(), text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    // Above every other window, the dancer too when it stays on top: a report
    // that opens under the figure cannot be read.
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->show();
}

std::optional<QString> TApplication::Guarded(const std::function<void()>& fn) {
    const std::optional<QString> failure = Caught(fn);
    if (failure)
        ShowException(*failure);
    return failure;
}

std::optional<QString> TApplication::Caught(const std::function<void()>& fn) {
    try {
        fn();
    } catch (...) {
        return describe(std::current_exception());
    }
    return std::nullopt;
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowException(describe(std::current_exception()));
        return true;
    }
}
