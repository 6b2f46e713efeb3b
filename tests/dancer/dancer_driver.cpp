// The program as main() starts it, plus commands on standard input for what
// only the settings window switches: "stay-on-top 1|0" and "exit-button 1|0".
// Each command is answered on standard output with "done <command>" once it
// has run, so that the end-to-end test can drive a real X session.

#include "Lifecycle.h"
#include "TApplication.h"
#include "TForm2.h"

#include <QFile>
#include <QSocketNotifier>

#include <cstdio>

namespace {

void runCommand(const QByteArray& line) {
    const QList<QByteArray> words = line.trimmed().split(' ');
    if (words.size() != 2 || (words[1] != "1" && words[1] != "0")) {
        std::fprintf(stderr, "unknown command: %s\n", line.constData());
        return;
    }
    const bool on = words[1] == "1";
    if (words[0] == "stay-on-top")
        Form2->SetStayOnTop(on);
    else if (words[0] == "exit-button")
        Form2->SetExitButtonVisible(on);
    else {
        std::fprintf(stderr, "unknown command: %s\n", line.constData());
        return;
    }
    std::printf("done %s\n", line.trimmed().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Floor);
    TApplication application(argc, argv);

    CreateWindows();

    QFile input;
    input.open(stdin, QIODevice::ReadOnly);
    QSocketNotifier commands(0, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        const QByteArray line = input.readLine();
        if (line.isEmpty())
            commands.setEnabled(false); // end of input
        else
            runCommand(line);
    });

    Form2->show();
    const int exitCode = application.exec();

    DestroyWindows();
    return exitCode;
}
