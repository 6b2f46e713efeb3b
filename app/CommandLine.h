#pragma once
// The command line. Pellamor's own options: --help and --version, which only
// tell and change nothing, and --settings, --about and --quit, the desktop
// entry's actions, which ask them of the copy that runs (and, but for --quit,
// of this one once it has started when none runs). Qt's own options
// (-platform, -display, -style, …) are accepted with their values and left in
// place for the application object, which takes them. Anything else is refused.
//
// Read before the application object exists (its constructor aborts when no
// display can be reached), so nothing here needs one; no thread is started.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

struct StartRequest {
    enum class Action { Run, ShowHelp, ShowVersion, Refuse };
    Action action = Action::Run;
    // The usage, the version line or the refusal, ready to print (no newline).
    QString text;
    // What is asked of the copy that runs, else of this one once it runs.
    enum class Ask { ComeForward, OpenSettings, OpenAbout, Quit };
    Ask ask = Ask::ComeForward;
    // The values of Qt's -platform and -display, where given.
    QString platform;
    QString display;
};

// arguments: the whole command line, the program's name first.
StartRequest ReadCommandLine(const QStringList& arguments);

// The word that carries an Ask from one copy to the other, and back.
QByteArray RequestWord(StartRequest::Ask ask);
std::optional<StartRequest::Ask> AskOfRequest(const QByteArray& word);

// Exit codes of the command line's own answers.
inline constexpr int ExitToldWhatWasAsked = 0;
inline constexpr int ExitNoDesktop = 1;
inline constexpr int ExitBadCommandLine = 2;
inline constexpr int ExitRunningCopyDoesNotAnswer = 3;
