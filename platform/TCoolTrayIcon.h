#pragma once
// The notification-area icon: an icon with a hint, a click event and a popup
// menu, over QSystemTrayIcon: a StatusNotifierItem where the desktop runs a
// StatusNotifierWatcher when the program starts, an XEmbed tray icon
// otherwise. Qt docks the icon again by itself when the tray host or the
// watcher comes back.
//
// - SetHint(text): the tooltip, cut to 127 characters.
// - Click: raised when the left button, pressed on the icon, is released there;
//   a double click raises it once. Over D-Bus, where the desktop reports an
//   activation rather than the button, the activation raises it.
// - The right button opens the popup menu at the cursor; the left never does.
// - A StatusNotifierItem's own bus connection takes no message too large for it
//   (TrayBusConnection); when one ends it, the icon is made again, on a new
//   connection, with its hint and menu.
// GUI thread only; one icon per program. The platform's icon is made at the
// first Show() (asking the desktop which kind of tray it has takes a while),
// with the hint and menu set before it.

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

class QMenu;
class QSystemTrayIcon;
class TrayBusConnection;

class TCoolTrayIcon : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxHintLength = 127;

    explicit TCoolTrayIcon(QObject* parent = nullptr);
    ~TCoolTrayIcon() override;

    // Every size of the application icon from the resources (":/assets/pellamor-*.png").
    static QIcon ApplicationIcon();

    void SetIcon(const QIcon& icon);
    void SetHint(const QString& text);
    QString Hint() const { return hint_; }
    void SetPopupMenu(QMenu* menu);
    void Show();

signals:
    void Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onActivated(int reason);
    void watchBusConnection();
    void makeAgain();

    QIcon image_;
    QPointer<QMenu> menu_;
    QSystemTrayIcon* icon_ = nullptr; // none until the first Show()
    bool iconIsNew_ = false;          // made, its bus connection not looked for yet
    TrayBusConnection* bus_ = nullptr;
    int busNumber_ = 0; // the number of the last icon that had a bus connection
    QString hint_;
    bool leftPressedOnIcon_ = false;
    // Set while Qt turns a button press on the XEmbed icon into an activation,
    // which the button's release answers instead.
    bool pressBeingHandled_ = false;
};
