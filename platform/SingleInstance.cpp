#include "SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace {

// Long enough for a busy desktop, short enough that a start never seems stuck.
constexpr int kAnswerMs = 500;

QString socketPath() {
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtimeDir.isEmpty() && QFileInfo(runtimeDir).isDir())
        return runtimeDir + QStringLiteral("/pellamor-instance");
    return QDir::tempPath() + QStringLiteral("/pellamor-instance-%1").arg(::getuid());
}

} // namespace

bool SingleInstance::AskRunningCopyToComeForward() {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(kAnswerMs))
        return false;
    socket.write("forward\n");
    socket.waitForBytesWritten(kAnswerMs);
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::ListenForLaterCopies(QObject* owner, std::function<void()> onRequest) {
    auto* server = new QLocalServer(owner);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = socketPath();
    // Nobody answered there a moment ago: whatever lies there is left over.
    if (!server->listen(path)) {
        QLocalServer::removeServer(path);
        server->listen(path);
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server, onRequest] {
        while (QLocalSocket* copy = server->nextPendingConnection()) {
            QObject::connect(copy, &QLocalSocket::disconnected, copy, &QObject::deleteLater);
            copy->disconnectFromServer();
            onRequest();
        }
    });
}
