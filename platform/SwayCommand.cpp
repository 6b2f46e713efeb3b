/*
 * Writes a command to sway on a blocking socket, then leaves the wait for the answer to the event
 * loop. SendSwayCommand connects, sends and hands the descriptor to a PendingAnswer, which gathers
 * the reply in read() and ends in finish(). Until that hand-over a failure closes the descriptor
 * and returns false; afterwards PendingAnswer owns it and the result goes to done.
 */
#include "SwayCommand.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdint>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr uint32_t RunCommand = 0;
constexpr int WaitForAnswerMs = 2000;

QByteArray socketPath() {
    return qgetenv("SWAYSOCK");
}

QByteArray message(const QByteArray& command) {
    // For "reload" the length is 6, so 14 bytes of header and 6 of command go out.
    const auto length = uint32_t(command.size());
    QByteArray bytes("i3-ipc");
    bytes.append(reinterpret_cast<const char*>(&length), sizeof length);
    bytes.append(reinterpret_cast<const char*>(&RunCommand), sizeof RunCommand);
    return bytes + command;
}

int connectTo(const QByteArray& path) {
    sockaddr_un address{};
    // The path must leave room for its final zero, which the zeroed address supplies.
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
        // A stream socket may take only part of the bytes; MSG_NOSIGNAL makes a closed peer an
        // error, not a fatal SIGPIPE.
        const ssize_t n =
            send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// Keeps the connection until sway has answered, or been given up on, and
// tells whether the command succeeded.
class PendingAnswer : public QObject {
public:
    PendingAnswer(int fd, std::function<void(bool)> done)
        : QObject(QCoreApplication::instance()), fd_(fd), done_(std::move(done)),
          readable_(fd, QSocketNotifier::Read, this) {
        connect(&readable_, &QSocketNotifier::activated, this, &PendingAnswer::read);
        QTimer::singleShot(WaitForAnswerMs, this, [this] { finish(false); });
    }
    ~PendingAnswer() override {
        // The notifier outlives this body as a member, so it must stop watching before the
        // descriptor closes.
        readable_.setEnabled(false);
        close(fd_);
    }

private:
    void read() {
        char chunk[4096];
        const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0)
            return finish(false);
        answer_.append(chunk, n);
        uint32_t length = 0;
        if (answer_.size() < HeaderSize)
            return;
        memcpy(&length, answer_.constData() + 6, sizeof length);
        // The answer can come in pieces: with a length of 20, nothing is judged before 34 bytes
        // are there.
        if (answer_.size() < HeaderSize + qsizetype(length))
            return;
        // One result per command, each with its "success"; JSON allows blanks around the colon.
        QByteArray results = answer_.mid(HeaderSize, length);
        results.replace(' ', QByteArray());
        finish(results.contains("\"success\":true") && !results.contains("\"success\":false"));
    }

    void finish(bool succeeded) {
        if (finished_)
            return;
        // Set before done_ runs, so a timeout firing inside it cannot report twice.
        finished_ = true;
        readable_.setEnabled(false);
        if (done_)
            done_(succeeded);
        // Deleted later because read() gets here from a signal of readable_, which is part of this
        // object.
        deleteLater();
    }

    static constexpr qsizetype HeaderSize = 14; // the magic, the length and the type
    const int fd_;
    std::function<void(bool)> done_;
    QSocketNotifier readable_;
    QByteArray answer_;
    bool finished_ = false;
};

} // namespace

bool SwayIsRunning() {
    return !socketPath().isEmpty();
}

bool SendSwayCommand(const QByteArray& command, std::function<void(bool)> done) {
    const int fd = connectTo(socketPath());
    if (fd < 0)
        return false;
    if (!sendAll(fd, message(command))) {
        close(fd);
        return false;
    }
    new PendingAnswer(fd, std::move(done));
    return true;
}
