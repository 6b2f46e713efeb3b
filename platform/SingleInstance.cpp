#include "SingleInstance.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// A plain Unix socket rather than Qt's local socket: it spares the program Qt's network library
// and everything that comes with it at every start.

namespace {

// Long enough for a busy desktop, short enough that a start never seems stuck.
constexpr int kAnswerMs = 500;

QByteArray socketPath() {
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtimeDir.isEmpty() && QFileInfo(runtimeDir).isDir())
        return QFile::encodeName(runtimeDir + QStringLiteral("/pellamor-instance"));
    return QFile::encodeName(QDir::tempPath() + QStringLiteral("/pellamor-instance-%1").arg(::getuid()));
}

// False when the path does not fit a socket address.
bool addressOf(const QByteArray& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

// Only a copy run by the same user counts: in a shared temporary directory someone else could
// listen at the name.
bool peerIsUs(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

bool connectWithin(int fd, const sockaddr_un& address, int timeoutMs) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return true;
    if (errno != EINPROGRESS && errno != EAGAIN)
        return false;
    pollfd waiting{fd, POLLOUT, 0};
    if (::poll(&waiting, 1, timeoutMs) != 1)
        return false;
    int error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

} // namespace

bool SingleInstance::AskRunningCopyToComeForward() {
    sockaddr_un address;
    if (!addressOf(socketPath(), address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answered = connectWithin(fd, address, kAnswerMs) && peerIsUs(fd);
    if (answered)
        (void)::send(fd, "forward\n", 8, MSG_NOSIGNAL);
    ::close(fd);
    return answered;
}

void SingleInstance::ListenForLaterCopies(QObject* owner, std::function<void()> onRequest) {
    const QByteArray path = socketPath();
    sockaddr_un address;
    if (!addressOf(path, address))
        return;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    // Nobody answered there a moment ago: whatever lies there is left over. Only a socket is
    // removed, never a file that happens to have the name.
    struct stat existing {};
    if (::lstat(path.constData(), &existing) == 0 && S_ISSOCK(existing.st_mode) &&
        existing.st_uid == ::getuid())
        ::unlink(path.constData());
    // Open to its owner only, from the moment it exists.
    const mode_t previousMask = ::umask(0077);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(previousMask);
    if (!bound || ::listen(fd, 4) != 0) {
        ::close(fd);
        return;
    }
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QObject::destroyed, [fd, path] {
        ::close(fd);
        ::unlink(path.constData());
    });
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd, onRequest] {
        for (;;) {
            const int copy = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (copy < 0)
                return;
            const bool fromUs = peerIsUs(copy);
            ::close(copy);
            if (fromUs)
                onRequest();
        }
    });
}
