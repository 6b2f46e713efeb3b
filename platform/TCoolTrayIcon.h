#pragma once
// The notification-area icon: the application icon with a hint, a click event
// and a popup menu, over QSystemTrayIcon (a StatusNotifierItem where the desktop
// offers one, an XEmbed tray icon otherwise). Qt docks the icon again by itself
// when the tray host comes back.
//
// - SetHint(text): the tooltip, cut to 127 characters.
// - Click: raised when the left button is released on the icon; a double click
//   raises it once.
// GUI thread only.

#include <QObject>
#include <QString>

class QIcon;
class QMenu;
class QSystemTrayIcon;

class TCoolTrayIcon : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxHintLength = 127;

    explicit TCoolTrayIcon(const QIcon& icon, QObject* parent = nullptr);
    ~TCoolTrayIcon() override;

    void SetHint(const QString& text);
    QString Hint() const { return hint_; }
    void SetPopupMenu(QMenu* menu);
    void Show();

signals:
    void Click();

private:
    QSystemTrayIcon* icon_;
    QString hint_;
};
