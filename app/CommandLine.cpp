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
const char* const kQtFlags[] = {"reverse", "widgetcount", "sync", "nograb", "dograb"};

QString usage() {
    return QStringLiteral(
        "Usage: pellamor [--help | --version]\n"
        "\n"
        "A black-and-white figure dances on the desktop while music built into the\n"
        "program plays; the icon in the notification area carries the menu.\n"
        "\n"
        "Pellamor has no options of its own beside these two, which only tell:\n"
        "  --help      show this text\n"
        "  --version   show the version\n"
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
        "                    made (else TMPDIR, else /tmp)\n"
        "  SDL_AUDIODRIVER   set: the sound goes through SDL and that driver only\n"
        "                    (pulseaudio, pipewire, alsa, ...)\n"
        "  PULSE_SERVER      the sound server to play to, as for every PulseAudio client\n"
        "\n"
        "The manual: man 6 pellamor");
}

QString withoutDashes(QString argument) {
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
    for (const QString& argument : arguments.mid(1)) {
        if (argument.startsWith(QLatin1Char('-')) && withoutDashes(argument) == option)
            return argument.section(QLatin1Char('='), 0, 0);
    }
    return QLatin1Char('-') + option;
}

StartRequest refuse(const QString& what) {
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
    for (const char* name : kQtOptionsWithValue)
        parser.addOption(
            QCommandLineOption(QLatin1String(name), QString(), QStringLiteral("value")));
    for (const char* name : kQtFlags)
        parser.addOption(QCommandLineOption(QLatin1String(name)));

    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return refuse(
                QStringLiteral("unknown option %1").arg(asTyped(arguments, unknown.first())));
        // The other failure that matters: an option that takes a value came last, without one.
        const QString last = arguments.last();
        if (!last.contains(QLatin1Char('=')) && takesValue(withoutDashes(last)))
            return refuse(QStringLiteral("%1 needs a value").arg(last));
        return refuse(parser.errorText().trimmed());
    }
    if (const QStringList stray = parser.positionalArguments(); !stray.isEmpty())
        return refuse(QStringLiteral("unexpected argument \"%1\"").arg(stray.first()));

    StartRequest request;
    if (parser.isSet(help)) {
        request.action = StartRequest::Action::ShowHelp;
        request.text = usage();
    } else if (parser.isSet(version)) {
        request.action = StartRequest::Action::ShowVersion;
        request.text = QStringLiteral("Pellamor ") + QLatin1String(PellamorVersion);
    }
    request.platform = parser.value(QStringLiteral("platform"));
    request.display = parser.value(QStringLiteral("display"));
    return request;
}
