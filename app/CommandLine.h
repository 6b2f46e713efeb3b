#pragma once
// The command line. Pellamor has no options of its own beside --help and
// --version, which only tell and change nothing; Qt's own options (-platform,
// -display, -style, …) are accepted with their values and left in place for
// the application object, which takes them. Anything else is refused.
//
// Read before the application object exists (its constructor aborts when no
// display can be reached), so nothing here needs one; no thread is started.

#include <QString>
#include <QStringList>

struct StartRequest {
    enum class Action { Run, ShowHelp, ShowVersion, Refuse };
    Action action = Action::Run;
    // The usage, the version line or the refusal, ready to print (no newline).
    QString text;
    // The values of Qt's -platform and -display, where given.
    QString platform;
    QString display;
};

// arguments: the whole command line, the program's name first.
StartRequest ReadCommandLine(const QStringList& arguments);

// Exit codes of the command line's own answers.
inline constexpr int ExitToldWhatWasAsked = 0;
inline constexpr int ExitNoDesktop = 1;
inline constexpr int ExitBadCommandLine = 2;
