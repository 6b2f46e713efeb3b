#pragma once
// The token a desktop hands a program with a user's request, so that the
// window the request brings forward may take the focus from whatever has it.
//
// A token comes with the program's start (XDG_ACTIVATION_TOKEN, else
// DESKTOP_STARTUP_ID, as a launcher sets them) or from a tray host just before
// it passes on a click on the icon or on an item of its menu (the
// StatusNotifierItem method ProvideXdgActivationToken, which Qt's item answers
// by leaving the token in XDG_ACTIVATION_TOKEN).
//
// - TakeActivationToken(): the newest token not taken before, or an empty one;
//   each token serves one request.
// - ActivationTokenTime(token): the X server time a startup-notification token
//   carries after "_TIME" (the time of the user's click), or 0 when it has none.
// The environment is only read. GUI thread only.

#include <QByteArray>
#include <cstdint>

QByteArray TakeActivationToken();
uint32_t ActivationTokenTime(const QByteArray& token);
