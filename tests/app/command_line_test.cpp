// The command line and the check for a desktop, as the program reads them
// before Qt starts: what each invocation asks for, what is refused and how it
// is named, and when a missing display is reported.

#include "CommandLine.h"
#include "DesktopCheck.h"
#include "PellamorVersion.h"

#include <QTest>

using Action = StartRequest::Action;
// Lets Qt Test carry the enum in a data column. The macro has to stand at global scope, outside
// the unnamed namespace below.
Q_DECLARE_METATYPE(StartRequest::Action)

namespace {

// Cleared before each row's own settings, so that the desktop the tests are run on cannot change a
// result. A variable that the desktop check begins to read belongs in this list too.
const char* const kDesktopVariables[] = {
    "DISPLAY",          "WAYLAND_DISPLAY",     "QT_QPA_PLATFORM",
    "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP"};

// "NAME=value" pairs; every other desktop variable is unset.
void setDesktopEnvironment(const QStringList& assignments) {
    for (const char* name : kDesktopVariables)
        qunsetenv(name);
    // Splits at the first equals sign only, so a value may contain others:
    // "QT_QPA_PLATFORM=xcb:nothing" sets QT_QPA_PLATFORM to "xcb:nothing".
    for (const QString& assignment : assignments)
        qputenv(assignment.section(QLatin1Char('='), 0, 0).toLocal8Bit().constData(),
                assignment.section(QLatin1Char('='), 1).toLocal8Bit());
}

} // namespace

// Passes argument lists straight to ReadCommandLine and checks the request that comes back. The
// desktop tests also set environment variables and hand that request to WhyNoDesktop. Most cases
// are rows of a table, so a new option usually needs just a row.
class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void readsWhatIsAsked_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("textHas"); // what the printed text names
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("display");
        // Puts the program's name in front, as in argv, so the rows list what follows it. Texts
        // left out become empty strings.
        const auto row = [](const char* name, QStringList arguments, Action action,
                            const char* textHas = "", const char* platform = "",
                            const char* display = "") {
            QTest::newRow(name) << (QStringList{QStringLiteral("pellamor")} + arguments) << action
                                << QString::fromUtf8(textHas) << QString::fromUtf8(platform)
                                << QString::fromUtf8(display);
        };
        row("nothing", {}, Action::Run);
        // This row and the next ask for the same help but look for different parts of its text.
        row("--help", {"--help"}, Action::ShowHelp, "man 6 pellamor");
        row("-h", {"-h"}, Action::ShowHelp, "XDG_RUNTIME_DIR");
        row("--version", {"--version"}, Action::ShowVersion, "Pellamor ");
        // Qt's own options, with their values, are taken and left for Qt.
        row("-platform xcb", {"-platform", "xcb"}, Action::Run, "", "xcb");
        row("--platform=offscreen", {"--platform=offscreen"}, Action::Run, "", "offscreen");
        row("-display", {"-display", ":3", "-platform", "xcb"}, Action::Run, "", "xcb", ":3");
        // -style takes the word after it and -reverse stands alone, so "fusion" must not be left
        // over as a stray argument.
        row("-style -reverse", {"-style", "fusion", "-reverse"}, Action::Run);
        row("-name -sync", {"-name", "dancer", "-sync"}, Action::Run);
        row("-qmljsdebugger=", {"-qmljsdebugger=port:1234"}, Action::Run);
        // A Qt option's value is not read as a stray argument or an option of ours.
        row("-qwindowtitle --version", {"-qwindowtitle", "--version"}, Action::Run);
        row("help and Qt's", {"-platform", "xcb", "--help"}, Action::ShowHelp, "--version");
        // Refused, each named as typed.
        row("unknown long", {"--frobnicate"}, Action::Refuse, "unknown option --frobnicate");
        row("unknown one dash", {"-frobnicate"}, Action::Refuse, "unknown option -frobnicate");
        // Letters after one dash are not taken apart into -h and -v; the word is refused as a
        // whole.
        row("not short options", {"-hv"}, Action::Refuse, "unknown option -hv");
        row("stray argument", {"song.mp3"}, Action::Refuse, "unexpected argument \"song.mp3\"");
        // After "--" even a word that looks like an option is a plain argument, and plain
        // arguments are refused.
        row("after --", {"--", "--help"}, Action::Refuse, "unexpected argument \"--help\"");
        row("missing value", {"-platform"}, Action::Refuse, "-platform needs a value");
        // --version takes no value. The row asks only that the message mention the option, not for
        // its exact wording.
        row("value for --version", {"--version=2"}, Action::Refuse, "version");
    }
    void readsWhatIsAsked() {
        QFETCH(QStringList, arguments);
        QFETCH(Action, action);
        QFETCH(QString, textHas);
        const StartRequest request = ReadCommandLine(arguments);
        QCOMPARE(request.action, action);
        // An empty textHas is contained in any text and so checks nothing; for Run the stricter
        // check further down takes over.
        QVERIFY2(request.text.contains(textHas), qPrintable(request.text));
        if (action == Action::Refuse) {
            // A refusal is one line that starts with the program's name, as is usual for messages
            // in a terminal.
            QVERIFY2(request.text.startsWith(QLatin1String("pellamor: ")),
                     qPrintable(request.text));
            QVERIFY2(!request.text.contains(QLatin1Char('\n')), qPrintable(request.text));
        }
        if (action == Action::Run) {
            QVERIFY(request.text.isEmpty());
            // QTEST fetches the named column and compares it in one step, which is why platform
            // and display are not fetched above. They are compared for Run alone.
            QTEST(request.platform, "platform");
            QTEST(request.display, "display");
        }
    }

    // The desktop entry's actions: what each asks of the running copy, carried as one word.
    void readsTheDesktopEntryActions_data() {
        QTest::addColumn<QStringList>("arguments");
        // Carried as an int, so this enum needs no metatype declaration like the one for Action.
        QTest::addColumn<int>("ask");
        QTest::addColumn<QByteArray>("word");
        const auto row = [](const char* name, QStringList arguments, StartRequest::Ask ask,
                            const char* word) {
            QTest::newRow(name) << (QStringList{QStringLiteral("pellamor")} + arguments) << int(ask)
                                << QByteArray(word);
        };
        // With no option the request is still to come forward, so a plain start has a word to send
        // as well.
        row("nothing", {}, StartRequest::Ask::ComeForward, "forward");
        row("--settings", {"--settings"}, StartRequest::Ask::OpenSettings, "settings");
        row("--about", {"--about"}, StartRequest::Ask::OpenAbout, "about");
        row("--quit", {"--quit"}, StartRequest::Ask::Quit, "quit");
        row("with Qt's", {"-platform", "xcb", "--settings"}, StartRequest::Ask::OpenSettings,
            "settings");
    }
    void readsTheDesktopEntryActions() {
        QFETCH(QStringList, arguments);
        QFETCH(int, ask);
        QFETCH(QByteArray, word);
        const StartRequest request = ReadCommandLine(arguments);
        QCOMPARE(request.action, Action::Run);
        QCOMPARE(int(request.ask), ask);
        QCOMPARE(RequestWord(request.ask), word);
        // Checks the way back too: the word one copy sends has to be read by the other as the same
        // request.
        QCOMPARE(AskOfRequest(word), std::optional(request.ask));
    }
    void refusesTwoActionsAtOnceAndUnknownWords() {
        const StartRequest both = ReadCommandLine(
            {QStringLiteral("pellamor"), QStringLiteral("--settings"), QStringLiteral("--quit")});
        QCOMPARE(both.action, Action::Refuse);
        QVERIFY2(both.text.contains(QLatin1String("--settings and --quit")), qPrintable(both.text));
        // The match is exact: another case, a trailing space, a longer word and the empty word
        // give no request.
        for (const char* word : {"", "Quit", "quit ", "forwards", "help"})
            QVERIFY2(!AskOfRequest(word), word);
    }

    void theVersionIsTheProjectsAlone() {
        const StartRequest request =
            ReadCommandLine({QStringLiteral("pellamor"), QStringLiteral("--version")});
        // Compared as a whole, so extra text or a line break after the number would fail.
        QCOMPARE(request.text, QStringLiteral("Pellamor ") + QLatin1String(PellamorVersion));
    }

    // Nothing listens on display 987 here (the end-to-end tests use low numbers).
    void aMissingDisplayIsNamedOnlyForX11_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("complaint"); // empty: left to Qt
        const auto row = [](const char* name, QStringList arguments, QStringList environment,
                            const char* complaint) {
            QTest::newRow(name) << (QStringList{QStringLiteral("pellamor")} + arguments)
                                << environment << QString::fromUtf8(complaint);
        };
        const char* unset = "DISPLAY is not set";
        row("nothing set", {}, {}, unset);
        row("display refuses", {}, {"DISPLAY=:987"},
            "the display \":987\" named by DISPLAY cannot be reached");
        // The message has to say whether the display came from the option or from the variable, so
        // that the user knows which to change.
        row("-display refuses", {"-display", ":987"}, {},
            "\":987\" given with -display cannot be reached");
        // The option outweighs the variable: offscreen in the environment alone would need no
        // display.
        row("xcb chosen", {"-platform", "xcb"}, {"QT_QPA_PLATFORM=offscreen"}, unset);
        // What follows the colon is options for the platform plugin, so this still counts as xcb.
        row("xcb with options", {}, {"QT_QPA_PLATFORM=xcb:nothing"}, unset);
        // Wayland without a choice: the program asks for XWayland, so X11 is needed.
        row("wayland desktop", {}, {"WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland"},
            unset);
        row("offscreen", {}, {"QT_QPA_PLATFORM=offscreen"}, "");
        row("-platform offscreen", {"-platform", "offscreen"}, {}, "");
        row("wayland chosen", {}, {"WAYLAND_DISPLAY=wayland-0", "QT_QPA_PLATFORM=wayland"}, "");
        // With several platforms to try, a missing X11 display does not settle the matter, so
        // nothing is reported and Qt makes the choice.
        row("a list to try", {}, {"QT_QPA_PLATFORM=wayland;xcb"}, "");
        // Qt follows a Wayland session's type on its own, except on GNOME.
        row("wayland session", {}, {"XDG_SESSION_TYPE=wayland"}, "");
        row("gnome wayland session", {}, {"XDG_SESSION_TYPE=wayland", "XDG_CURRENT_DESKTOP=GNOME"},
            unset);
    }
    void aMissingDisplayIsNamedOnlyForX11() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(QString, complaint);
        // Must come before PrepareEnvironment, because it unsets the desktop variables and would
        // wipe out any that were prepared. The check then runs on the environment as the program
        // would leave it.
        setDesktopEnvironment(environment);
        PrepareEnvironment();
        const QString why = WhyNoDesktop(ReadCommandLine(arguments));
        // An empty complaint needs a branch of its own, since searching for an empty text would
        // succeed with any answer.
        if (complaint.isEmpty()) {
            QVERIFY2(why.isEmpty(), qPrintable(why));
        } else {
            QVERIFY2(why.startsWith(QLatin1String("pellamor: Pellamor needs a desktop session")),
                     qPrintable(why));
            QVERIFY2(why.contains(complaint), qPrintable(why));
        }
    }
};

// Creates a QCoreApplication only, so these tests run without a display and no platform plugin is
// loaded while the variables change.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "command_line_test.moc"
