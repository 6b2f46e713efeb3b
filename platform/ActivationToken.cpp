#include "ActivationToken.h"

#include <cstdlib>
#include <utility>

namespace {

// Read as the program is loaded, before anything (Qt's X11 support among
// them) takes the start's token out of the environment.
const QByteArray startToken = [] {
    const char* token = getenv("XDG_ACTIVATION_TOKEN");
    if (!token || !*token)
        token = getenv("DESKTOP_STARTUP_ID");
    return QByteArray(token ? token : "");
}();

QByteArray forwarded; // a later start's token, while its request is answered

} // namespace

ForwardedActivationToken::ForwardedActivationToken(const QByteArray& token) {
    forwarded = token;
}

ForwardedActivationToken::~ForwardedActivationToken() {
    forwarded.clear();
}

QByteArray ForwardedActivationToken::Untaken() const {
    return forwarded;
}

QByteArray StartActivationToken() {
    return startToken;
}

QByteArray TakeActivationToken() {
    static QByteArray lastTaken;
    static bool anyTaken = false;
    if (!forwarded.isEmpty()) {
        anyTaken = true;
        return std::exchange(forwarded, QByteArray());
    }
    QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
    // The start's token serves only a first request: any later one is newer.
    if (token.isEmpty() || token == lastTaken)
        token = anyTaken ? QByteArray() : startToken;
    if (token.isEmpty())
        return {};
    anyTaken = true;
    lastTaken = token;
    return token;
}

uint32_t ActivationTokenTime(const QByteArray& token) {
    const qsizetype at = token.lastIndexOf("_TIME");
    if (at < 0)
        return 0;
    QByteArray digits;
    for (qsizetype i = at + 5; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i)
        digits += token[i];
    bool ok = false;
    const qulonglong time = digits.toULongLong(&ok);
    return ok && time <= 0xFFFFFFFFu ? uint32_t(time) : 0;
}
