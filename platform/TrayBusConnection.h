#pragma once
// The tray icon's own connection to the session bus, where the icon is a StatusNotifierItem: Qt
// makes one for each such icon, named "org.kde.StatusNotifierItem-<pid>-<n>" (n counting them).
// It is made to take no message larger than MaxMessageBytes: libdbus holds a message whole
// before handing it on, and one near its limit for the messages held at once would stop the
// connection's reading for good, the menu and the clicks unanswered. A larger one ends the
// connection instead, and Ended() is raised, once, on the next turn of the event loop: a new
// icon has a new connection. An XEmbed icon has none, and nothing is done.
// GUI thread only.

#include <QObject>
#include <QString>

class TrayBusConnection : public QObject {
    Q_OBJECT
public:
    static constexpr long MaxMessageBytes = 48L * 1024 * 1024;

    // Looks for the connection of an icon made after the one numbered `after` (0: none yet).
    TrayBusConnection(int after, QObject* parent);
    // The number of the icon whose connection is watched; 0 when there is none.
    int Number() const { return number_; }

signals:
    void Ended();

private slots:
    void disconnected();

private:
    int number_ = 0;
    QString name_;
};
