#pragma once
// The tray icon's menu and click, wired to the transport, the windows and the
// quit command.

class TForm2;

// Makes the dancer window's PopupMenu1 with its five items, gives it its
// automatic accelerators, and connects the items and the icon's click to their
// handlers.
void SetUpTrayMenu(TForm2& form);

// The menu's and the icon's handlers.
void Settings1Click();
void ber1Click();
void Beenden1Click();
void CoolTrayIcon1Click();
