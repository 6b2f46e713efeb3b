#pragma once
// The tray icon's menu and click, wired to the transport, the windows and the
// quit command.

class TForm2;

// Makes the dancer window's PopupMenu1 with its five items and connects them
// and the icon's click to their handlers.
void SetUpTrayMenu(TForm2& form);
