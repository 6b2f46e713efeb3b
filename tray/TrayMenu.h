#pragma once
// The tray icon's menu, click and hint, wired to the transport, the windows and
// the quit command.

class QWidget;
class TForm2;

// Makes the dancer window's PopupMenu1 with its five items, gives it its
// automatic accelerators, connects the items and the icon's click to their
// handlers, and lets the icon's hint follow every track that starts from now on.
void SetUpTrayMenu(TForm2& form);
// The windows that "Settings" and "Über..." open; they are made after the menu.
void SetTrayMenuWindows(QWidget& settings, QWidget& about);

// The menu's and the icon's handlers.
void Settings1Click();
void ber1Click();
void Beenden1Click();
void CoolTrayIcon1Click();
