/*
 * Turns the argument list into a StartRequest and translates what is asked to and from the word
 * sent between copies. All known options are declared to a QCommandLineParser, parsing errors and
 * stray arguments are refused, and only then are the program's own options evaluated. Nothing is
 * printed or ended here: the outcome, a refusal included, is returned for RunPellamor to act on.
 * One table ties each action's option to its Ask and its word, so both directions of the
 * translation stay in step.
 */
#include "CommandLine.h"

#include "PellamorVersion.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace {

// The options of QGuiApplication, QApplication and the xcb platform that take a
// value, and those that do not. Declared only so that they are accepted: the
// application object reads them from argv itself.
const char* const kQtOptionsWithValue[] = {"platform",    "platformpluginpath", "platformtheme",
                                           "plugin",      "qmljsdebugger",      "qwindowgeometry",
                                           "qwindowicon", "qwindowtitle",       "session",
                                           "display",     "geometry",           "name",
                                           "style",       "stylesheet"};
// Which list a name stands in decides how the next argument is read. Were "style" listed here,
// "-style fusion" would leave "fusion" over as a stray argument and the start would be refused.
const char* const kQtFlags[] = {"reverse", "widgetcount", "sync", "nograb", "dograb"};

QString usage() {
    return QStringLiteral(
        "Usage: pellamor [--settings | --about | --quit]\n"
        "       pellamor --help | --version\n"
        "\n"
        "A black-and-white figure dances on the desktop while music built into the\n"
        "program plays; the icon in the notification area carries the menu.\n"
        "\n"
        "Options:\n"
        "  --settings  open the settings window\n"
        "  --about     open the about window\n"
        "  --quit      end the Pellamor that runs; starts none\n"
        "  --help      show this text\n"
        "  --version   show the version\n"
        "--settings, --about and --quit reach the Pellamor that runs; with none running,\n"
        "--settings and --about start one first. They are the actions of Pellamor's\n"
        "menu entry too (\"Einstellungen\", \"Über...\", \"Beenden\"), shown by desktops\n"
        "that have no notification area, such as GNOME. A second start without them\n"
        "brings the dancer forward.\n"
        "The options every Qt program takes (such as -platform xcb or -display :1)\n"
        "are passed on to Qt.\n"
        "\n"
        "Environment:\n"
        "  DISPLAY           the X display the dancer appears on\n"
        "  WAYLAND_DISPLAY   on a Wayland desktop the dancer is a layer surface where\n"
        "                    the compositor offers layer shell, else the program\n"
        "                    runs through XWayland, also when QT_QPA_PLATFORM names\n"
        "                    wayland; another platform QT_QPA_PLATFORM names is Qt's\n"
        "  XDG_RUNTIME_DIR   where the private directory for the playing track is\n"
        "                    made (else TMPDIR, else /tmp), and where copies meet\n"
        "  SDL_AUDIODRIVER   set: the sound goes through SDL and that driver only\n"
        "                    (pulseaudio, pipewire, alsa, ...)\n"
        "  PULSE_SERVER      the sound server to play to, as for every PulseAudio client\n"
        "  XDG_ACTIVATION_TOKEN, DESKTOP_STARTUP_ID\n"
        "                    a launcher's or tray host's token, with which the window\n"
        "                    it brings forward may take the focus; a second start\n"
        "                    hands its launcher's on to the Pellamor that runs\n"
        "  SWAYSOCK          under sway, the socket through which the dancer is made\n"
        "                    sticky (on every workspace) and moved while dragged\n"
        "\n"
        "The manual: man 6 pellamor");
}

// The desktop entry's actions, each with the word that carries it to the copy that runs.
struct DesktopAction {
    // Without dashes, as the parser expects it.
    const char* option;
    StartRequest::Ask ask;
    // Sent to a copy that is already running. After a change, a copy started before it would not
    // know the new word.
    const char* word;
};
// A new row is enough to declare the option, recognise it and translate its word. ComeForward has
// no row, since it is what a start without any of these options means.
constexpr DesktopAction kActions[] = {{"settings", StartRequest::Ask::OpenSettings, "settings"},
                                      {"about", StartRequest::Ask::OpenAbout, "about"},
                                      {"quit", StartRequest::Ask::Quit, "quit"}};

QString withoutDashes(QString argument) {
    // The dashes go first, then all from the first equals sign on: "--display=:1" becomes
    // "display".
    while (argument.startsWith(QLatin1Char('-')))
        argument.remove(0, 1);
    return argument.section(QLatin1Char('='), 0, 0);
}

bool takesValue(const QString& option) {
    for (const char* name : kQtOptionsWithValue)
        if (option == QLatin1String(name))
            return true;
    return false;
}

// The argument as it was typed that names `option` (which the parser gives
// without its dashes or value).
QString asTyped(const QStringList& arguments, const QString& option) {
    // The program's name is skipped. For "--foo=3" the parser reports "foo", and this finds
    // "--foo" to show in the message. Should no argument match, the name is given a single dash.
    for (const QString& argument : arguments.mid(1)) {
        if (argument.startsWith(QLatin1Char('-')) && withoutDashes(argument) == option)
            return argument.section(QLatin1Char('='), 0, 0);
    }
    return QLatin1Char('-') + option;
}

StartRequest refuse(const QString& what) {
    // A fresh request, so whatever was read before the refusal is dropped: ask, platform and
    // display keep their defaults.
    StartRequest request;
    request.action = StartRequest::Action::Refuse;
    request.text = QStringLiteral("pellamor: %1 (pellamor --help tells what it takes)").arg(what);
    return request;
}

} // namespace

StartRequest ReadCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // Qt's options have one dash and long names: -platform is not -p -l -a ….
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("help"), QStringLiteral("h")});
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOption(help);
    parser.addOption(version);
    // The long-option mode set above covers these too, so "-about" is accepted just like
    // "--about".
    for (const DesktopAction& action : kActions)
        parser.addOption(QCommandLineOption(QLatin1String(action.option)));
    for (const char* name : kQtOptionsWithValue)
        parser.addOption(
            QCommandLineOption(QLatin1String(name), QString(), QStringLiteral("value")));
    for (const char* name : kQtFlags)
        parser.addOption(QCommandLineOption(QLatin1String(name)));

    // parse() only reports failure, whereas process() would print a message and end the program
    // itself, leaving the caller no say over the text or the exit code.
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return refuse(
                QStringLiteral("unknown option %1").arg(asTyped(arguments, unknown.first())));
        // The other failure that matters: an option that takes a value came last, without one.
        const QString& last = arguments.last();
        // "pellamor -display" ends here with "-display needs a value". An equals sign means that a
        // value was attached, so that case is left to the parser's own message, as is "--quit=1",
        // a value where none is taken.
        if (!last.contains(QLatin1Char('=')) && takesValue(withoutDashes(last)))
            return refuse(QStringLiteral("%1 needs a value").arg(last));
        return refuse(parser.errorText().trimmed());
    }
    // Catches forgotten dashes as well: "pellamor settings" is refused rather than started as if
    // nothing had been asked.
    if (const QStringList stray = parser.positionalArguments(); !stray.isEmpty())
        return refuse(QStringLiteral("unexpected argument \"%1\"").arg(stray.first()));

    StartRequest request;
    QStringList asked;
    for (const DesktopAction& action : kActions) {
        if (parser.isSet(QLatin1String(action.option))) {
            // Written with two dashes and in table order, however it was typed: "-quit --about" is
            // reported as "--about and --quit". An option given twice is entered once.
            asked << QStringLiteral("--") + QLatin1String(action.option);
            request.ask = action.ask;
        }
    }
    // Tested before help and version, so two actions together are refused even with --help beside
    // them. Past this point ask holds the single action given, or still ComeForward.
    if (asked.size() > 1)
        return refuse(
            QStringLiteral("%1 cannot be asked at once").arg(asked.join(QStringLiteral(" and "))));
    // Help wins over version when both are given. An action beside either stays in ask without
    // effect, because RunPellamor answers these two and returns before it looks at ask.
    if (parser.isSet(help)) {
        request.action = StartRequest::Action::ShowHelp;
        request.text = usage();
    } else if (parser.isSet(version)) {
        request.action = StartRequest::Action::ShowVersion;
        request.text = QStringLiteral("Pellamor ") + QLatin1String(PellamorVersion);
    }
    // An option that was not given yields an empty text, which DesktopCheck takes as "look at the
    // environment instead". Of repeated options the last value counts.
    request.platform = parser.value(QStringLiteral("platform"));
    request.display = parser.value(QStringLiteral("display"));
    return request;
}

QByteArray RequestWord(StartRequest::Ask ask) {
    for (const DesktopAction& action : kActions)
        if (action.ask == ask)
            return action.word;
    // Reached for ComeForward, which is not in the table. The literal must stay equal to the one
    // AskOfRequest compares with.
    return "forward";
}

std::optional<StartRequest::Ask> AskOfRequest(const QByteArray& word) {
    if (word == "forward")
        return StartRequest::Ask::ComeForward;
    for (const DesktopAction& action : kActions)
        if (word == action.word)
            return action.ask;
    // An unknown word is no error: the listener in RunPellamor ignores a request for which nothing
    // comes back.
    return std::nullopt;
}
