#pragma once
// Opening one of the about window's web links in the desktop's browser.
// Only https addresses with a host and mailto addresses are opened; any other
// text (another scheme, a file, a command) is refused with an error that names
// it, so nothing from the details file reaches anything but the URL opener.

#include <QString>
#include <QUrl>

// The address as a URL to open; throws std::runtime_error when it is refused.
QUrl LinkAddress(const QString& address);
// Hands the address to QDesktopServices::openUrl; throws when it is refused.
void OpenLink(const QString& address);
