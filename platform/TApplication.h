#pragma once
// The application object: title, the one place where a failure that escapes an
// event handler is reported, and the orderly halt at the end of the session.
//
// Contract:
// - Title() is "Pellamor": the taskbar name and the caption of every error box.
// - ShowException(text) shows a non-modal message box with the text, captioned
//   with the title, and returns at once: the event loop goes on, and a handler
//   that failed is simply over.
// - Guarded(fn) runs fn and reports anything it throws through ShowException,
//   returning the text it showed (none when fn succeeded). Every event handler of
//   the program runs through it (see Handler()). Caught(fn) is the same without the
//   box, for a caller that reports the failure itself.
// - SIGTERM, SIGHUP and SIGINT reach the GUI thread through a self-pipe; they and
//   the session manager's end-of-session request call Halt(): the event loop ends
//   at once with exit code 0, without closing any window, so no close handler
//   runs. main() then releases the windows and their components.
// GUI thread only, except the signal handler, which only writes to the pipe.

#include <QApplication>
#include <QString>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class QSocketNotifier;

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    static QString Title() { return QStringLiteral("Pellamor"); }

    // Shows the default error report for a failure that escaped a handler.
    static void ShowException(const QString& text);
    // Runs fn; anything it throws is reported and swallowed, and its text returned.
    static std::optional<QString> Guarded(const std::function<void()>& fn);
    // Runs fn; anything it throws is swallowed and its text returned, with no box.
    static std::optional<QString> Caught(const std::function<void()>& fn);
    // The end of the session: leave the event loop now with exit code 0.
    static void Halt();

    // Qt calls this for every event; a failure escaping an event handler ends here.
    bool notify(QObject* receiver, QEvent* event) override;

private:
    void installSignalPipe();
    void onSignalPipe();

    QSocketNotifier* signalNotifier_ = nullptr;
};

// Calls fn with the arguments, or with none if it takes none. A function
// template of its own, so that the branch not taken is never compiled.
template <typename Fn, typename... Args> void CallWithWhatItTakes(const Fn& fn, Args&&... args) {
    if constexpr (std::is_invocable_v<const Fn&, Args...>)
        fn(std::forward<Args>(args)...);
    else
        fn();
}

// Wraps a handler so that whatever it throws goes to the default error report:
// connect(sender, &S::signal, Handler([this] { ... })).
// Like a plain slot, the handler may take fewer arguments than the signal has.
template <typename Fn> auto Handler(Fn fn) {
    return [fn = std::move(fn)](auto&&... args) {
        TApplication::Guarded(
            [&] { CallWithWhatItTakes(fn, std::forward<decltype(args)>(args)...); });
    };
}
