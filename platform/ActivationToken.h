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
// A later start of the program hands the running copy its launcher's token
// with its request (see SingleInstance.h); a ForwardedActivationToken holds it
// while that request is answered.
//
// - TakeActivationToken(): the token handed on with the request being answered,
//   else the newest token not taken before, or an empty one; each token serves
//   one request.
// - StartActivationToken(): the start's token, for handing on; reading it takes
//   nothing.
// - ActivationTokenTime(token): the X server time a startup-notification token
//   carries after "_TIME" (the time of the user's click), or 0 when it has none.
// The environment is only read. GUI thread only.

#include <QByteArray>
#include <cstdint>

QByteArray TakeActivationToken();
QByteArray StartActivationToken();
uint32_t ActivationTokenTime(const QByteArray& token);

// While it lives, `token` (when not empty) is the one TakeActivationToken()
// gives first; once taken, or once this ends, it serves nothing else.
class ForwardedActivationToken {
public:
    explicit ForwardedActivationToken(const QByteArray& token);
    ~ForwardedActivationToken();
    // The token while no one has taken it, else an empty one.
    QByteArray Untaken() const;
    ForwardedActivationToken(const ForwardedActivationToken&) = delete;
    ForwardedActivationToken& operator=(const ForwardedActivationToken&) = delete;
};
