/*
 * Looks for a tray host at once, then from a repeating timer that belongs to the caller's object;
 * the timer deletes itself once a tray answers or the message is printed, so a call prints it at
 * most once.
 */
#include "NoTrayNotice.h"

#include <QDeadlineTimer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>

namespace {
// A panel started with the session may come a moment after the program.
constexpr int kWaitForTrayMs = 5000;
constexpr int kLookEveryMs = 250;
} // namespace

void SayIfNoTrayComes(QObject* owner) {
    if (QSystemTrayIcon::isSystemTrayAvailable())
        return;
    auto* look = new QTimer(owner);
    const QDeadlineTimer deadline(kWaitForTrayMs);
    QObject::connect(look, &QTimer::timeout, look, [look, deadline] {
        // Asked before the deadline, so a tray found on the last look still prevents the message.
        if (QSystemTrayIcon::isSystemTrayAvailable()) {
            look->deleteLater();
        } else if (deadline.hasExpired()) {
            std::fputs("pellamor: no notification area answers, so the tray menu cannot be shown; "
                       "the settings, the about window and quitting are the actions of Pellamor's "
                       "menu entry (pellamor --settings, --about, --quit)\n",
                       stderr);
            look->deleteLater();
        }
    });
    look->start(kLookEveryMs);
}
