#include "SwayCommand.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdint>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr uint32_t RunCommand = 0;
constexpr int WaitForAnswerMs = 2000;

QByteArray socketPath() {
    return qgetenv("SWAYSOCK");
}

QByteArray message(const QByteArray& command) {
    const auto length = uint32_t(command.size());
    QByteArray bytes("i3-ipc");
    bytes.append(reinterpret_cast<const char*>(&length), sizeof length);
    bytes.append(reinterpret_cast<const char*>(&RunCommand), sizeof RunCommand);
    return bytes + command;
}

int connectTo(const QByteArray& path) {
    sockaddr_un address{};
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return -1;
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// Keeps the connection until sway has answered, or been given up on.
class PendingAnswer : public QObject {
public:
    explicit PendingAnswer(int fd)
        : QObject(QCoreApplication::instance()), fd_(fd),
          readable_(fd, QSocketNotifier::Read, this) {
        connect(&readable_, &QSocketNotifier::activated, this, &PendingAnswer::finish);
        QTimer::singleShot(WaitForAnswerMs, this, &PendingAnswer::finish);
    }
    ~PendingAnswer() override {
        readable_.setEnabled(false);
        close(fd_);
    }

private:
    void finish() {
        readable_.setEnabled(false);
        deleteLater();
    }

    const int fd_;
    QSocketNotifier readable_;
};

} // namespace

bool SwayIsRunning() {
    return !socketPath().isEmpty();
}

bool SendSwayCommand(const QByteArray& command) {
    const int fd = connectTo(socketPath());
    if (fd < 0)
        return false;
    if (!sendAll(fd, message(command))) {
        close(fd);
        return false;
    }
    new PendingAnswer(fd);
    return true;
}
