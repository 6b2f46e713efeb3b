#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QTimer>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

// Plain Unix sockets rather than Qt's local socket: they spare the program Qt's network library
// and everything that comes with it at every start.

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A copy that runs answers within milliseconds; these bounds are for a busy desktop, short
// enough that a start never seems stuck.
constexpr auto kBusyBound = 2s;            // the running copy's queue is full (or it is frozen)
constexpr auto kNotListeningBound = 300ms; // its name is bound, its listen() not called yet
constexpr auto kRetryPause = 10ms;
constexpr int kBacklog = 16;
// Requests are short words, each with a token at most; a connection that sends none is dropped
// after a while.
constexpr int kLongestWord = 32;
constexpr int kLongestRequest = kLongestWord + 1 + SingleInstance::kLongestToken;
constexpr int kRequestTimeoutMs = 1000;
constexpr int kMostPendingRequests = 16;
// The lock's file gone while its directory stays: the pause before a new one is made there.
constexpr int kSettleMs = 250;
constexpr int kLockRetryMs = 1000;

const char* const kLockName = "pellamor-instance.lock";
const char* const kSocketName = "pellamor-instance";

// What this copy holds once it is the first.
struct Guard {
    QByteArray place;
    bool placeIsOurOwn = false; // made for this, not XDG_RUNTIME_DIR
    int abstractFd = -1;
    int pathFd = -1; // beside the lock, for a copy that cannot reach the abstract name
    int lockFd = -1;
};
Guard guard;

uid_t us() {
    return ::geteuid();
}

// Our own directory for the copies of this machine, where XDG_RUNTIME_DIR is unset: in the home's
// cache directory, where no other user can make it first. It is named for the machine (its
// machine id, which unlike the host name does not change while a copy runs), as a home can be
// shared between machines; empty without a home.
QByteArray placeInHome() {
    QByteArray cache = qgetenv("XDG_CACHE_HOME");
    if (!cache.startsWith('/')) {
        const QByteArray home = qgetenv("HOME");
        if (!home.startsWith('/'))
            return {};
        cache = home + "/.cache";
    }
    QByteArray machine = QSysInfo::machineUniqueId().left(16);
    if (machine.isEmpty()) {
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) == 0)
            machine = host;
    }
    for (char& c : machine)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
            c = '_';
    return cache + "/pellamor-instance-" + machine;
}

// The one in the system temporary directory: another user can make that name first.
QByteArray placeInTemp() {
    return QFile::encodeName(QDir::tempPath()) + "/pellamor-instance-" + QByteArray::number(us());
}

// Our own directory is used only when it is a directory of ours that no one else can enter.
bool ourOwnPlaceIsUsable(const QByteArray& place, bool make) {
    if (make) {
        // The cache directory first, if it is not there.
        if (const qsizetype parent = place.lastIndexOf('/'); parent > 0)
            ::mkdir(place.left(parent).constData(), 0700);
        ::mkdir(place.constData(), 0700);
    }
    struct stat info {};
    return ::lstat(place.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == us() &&
           (info.st_mode & 0077) == 0;
}

struct Place {
    QByteArray path;
    bool ourOwn = false; // made for this, removed with the last copy
    bool usable = true;
};

// $XDG_RUNTIME_DIR, else our own directory in the home, else one in the temporary directory.
// The value of the variable counts, not whether the directory is there: a copy started after
// the directory was removed must still find the one that runs. `make` makes our own.
Place meetingPlace(bool make) {
    const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    if (!runtimeDir.isEmpty())
        return {runtimeDir, false, true};
    for (const QByteArray& candidate : {placeInHome(), placeInTemp()})
        if (!candidate.isEmpty() && ourOwnPlaceIsUsable(candidate, make))
            return {candidate, true, true};
    return {placeInTemp(), true, false};
}

struct Address {
    sockaddr_un address{};
    socklen_t size = 0;
};

Address abstractAddress(const QByteArray& place) {
    const QByteArray name =
        "pellamor-instance-" + QByteArray::number(us()) + "-" +
        QCryptographicHash::hash(place, QCryptographicHash::Sha1).toHex().left(16);
    Address a;
    a.address.sun_family = AF_UNIX;
    // sun_path[0] stays 0: a name in the abstract namespace, no file.
    std::memcpy(a.address.sun_path + 1, name.constData(), size_t(name.size()));
    a.size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
    return a;
}

// False when the path does not fit a socket address.
bool pathAddress(const QByteArray& path, Address& a) {
    a.address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof a.address.sun_path))
        return false;
    std::memcpy(a.address.sun_path, path.constData(), size_t(path.size()));
    a.size = sizeof a.address;
    return true;
}

int newSocket() {
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

bool peerIsUs(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == us();
}

enum class Reach { Connected, NoListener, Busy };

// A full queue (EAGAIN) is tried again for kBusyBound; a refusal, when the name is known to be
// bound, for kNotListeningBound.
Reach connectTo(const Address& a, bool nameIsBound, int& fd) {
    fd = newSocket();
    if (fd < 0)
        return Reach::NoListener;
    const auto begun = Clock::now();
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&a.address), a.size) == 0)
            return Reach::Connected;
        const int error = errno;
        const auto waited = Clock::now() - begun;
        const bool again = (error == EAGAIN && waited < kBusyBound) ||
                           (error == ECONNREFUSED && nameIsBound && waited < kNotListeningBound) ||
                           error == EINTR;
        if (!again) {
            ::close(fd);
            fd = -1;
            return error == EAGAIN ? Reach::Busy : Reach::NoListener;
        }
        std::this_thread::sleep_for(kRetryPause);
    }
}

bool send(int fd, const QByteArray& request) {
    const QByteArray line = request + '\n';
    const bool sent =
        ::send(fd, line.constData(), size_t(line.size()), MSG_NOSIGNAL) == line.size();
    ::close(fd);
    return sent;
}

enum class Lock { Taken, HeldByAnother, Unavailable };

// The flock on the lock file; the file is only ever ours (O_NOFOLLOW, owner checked), and a
// lock taken on a file that was removed meanwhile is taken again on the one now at the name.
Lock takeLock(const QByteArray& place, bool create, int& fd) {
    const QByteArray path = place + "/" + kLockName;
    for (int attempt = 0; attempt < 3; ++attempt) {
        fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0),
                    0600);
        if (fd < 0)
            return Lock::Unavailable;
        struct stat opened {
        }, named{};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != us()) {
            ::close(fd);
            return Lock::Unavailable;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            return error == EWOULDBLOCK ? Lock::HeldByAnother : Lock::Unavailable;
        }
        if (::lstat(path.constData(), &named) == 0 && named.st_ino == opened.st_ino &&
            named.st_dev == opened.st_dev)
            return Lock::Taken;
        ::close(fd);
    }
    fd = -1;
    return Lock::Unavailable;
}

// Whether a copy holds the lock now; takes nothing.
bool lockIsHeld(const QByteArray& place) {
    int fd = -1;
    const Lock lock = takeLock(place, false, fd);
    if (lock == Lock::Taken)
        ::close(fd);
    return lock == Lock::HeldByAnother;
}

// A name whose holder takes no connection is ours unless the lock is there to be had: then
// someone else holds the name. (A copy of ours always holds the lock when it can.)
bool busyNameIsOurs(const QByteArray& place, bool placeUsable) {
    return !placeUsable || ::access(place.constData(), F_OK) != 0 || lockIsHeld(place);
}

// The copy that holds the lock listens beside it.
SingleInstance::Outcome tellBesideTheLock(const QByteArray& place, const QByteArray& request) {
    Address a;
    int fd = -1;
    if (pathAddress(place + "/" + kSocketName, a) && connectTo(a, true, fd) == Reach::Connected &&
        peerIsUs(fd) && send(fd, request))
        return SingleInstance::Outcome::Told;
    if (fd >= 0)
        ::close(fd);
    return SingleInstance::Outcome::Unanswered;
}

// Listening on the socket beside the lock, which only a copy holding the lock may do: whatever
// socket of ours is at the name is left over.
int listenBesideTheLock(const QByteArray& place) {
    const QByteArray path = place + "/" + kSocketName;
    Address a;
    if (!pathAddress(path, a))
        return -1;
    struct stat existing {};
    if (::lstat(path.constData(), &existing) == 0 && S_ISSOCK(existing.st_mode) &&
        existing.st_uid == us())
        ::unlink(path.constData());
    const int fd = newSocket();
    if (fd < 0)
        return -1;
    // Open to its owner only, from the moment it exists.
    const mode_t previousMask = ::umask(0077);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&a.address), a.size) == 0;
    ::umask(previousMask);
    if (!bound || ::listen(fd, kBacklog) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

SingleInstance::Outcome becomeFirst(const QByteArray& place, bool placeIsOurOwn, int abstractFd,
                                    int lockFd) {
    guard.place = place;
    guard.placeIsOurOwn = placeIsOurOwn;
    guard.abstractFd = abstractFd;
    guard.lockFd = lockFd;
    if (lockFd >= 0)
        guard.pathFd = listenBesideTheLock(place);
    return SingleInstance::Outcome::First;
}

// 1 to `longest` characters, each from `lowest` to `highest`.
bool isRunOf(const QByteArray& text, qsizetype longest, char lowest, char highest) {
    if (text.isEmpty() || text.size() > longest)
        return false;
    for (char c : text)
        if (c < lowest || c > highest)
            return false;
    return true;
}

bool isRequestWord(const QByteArray& word) {
    return isRunOf(word, kLongestWord, 'a', 'z');
}

QByteArray requestLine(const QByteArray& word, const QByteArray& token) {
    return SingleInstance::CanCarryToken(token) ? word + ' ' + token : word;
}

void refuse() {
    std::fputs("pellamor: a later start of Pellamor sent a request that is not understood; "
               "nothing is done with it\n",
               stderr);
}

// A line of a later copy: its word, and its token if it has one; anything else is refused.
void answerLine(const QByteArray& line, const SingleInstance::RequestHandler& onRequest) {
    const qsizetype space = line.indexOf(' ');
    const QByteArray word = space < 0 ? line : line.left(space);
    const QByteArray token = space < 0 ? QByteArray() : line.mid(space + 1);
    if (!isRequestWord(word) || (space >= 0 && !SingleInstance::CanCarryToken(token)) ||
        !onRequest(word, token))
        refuse();
}

int pendingRequests = 0;

// Reads one request line from a connection of a later copy, without ever waiting for it.
void readRequest(int fd, QObject* owner, const SingleInstance::RequestHandler& onRequest) {
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, owner);
    ++pendingRequests;
    QObject::connect(notifier, &QObject::destroyed, [fd] {
        ::close(fd);
        --pendingRequests;
    });
    QTimer::singleShot(kRequestTimeoutMs, notifier, [notifier] { delete notifier; });
    auto line = std::make_shared<QByteArray>();
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [=] {
        char buffer[64];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (n > 0)
            line->append(buffer, n);
        const qsizetype end = line->indexOf('\n');
        if (end < 0 && n > 0 && line->size() <= kLongestRequest)
            return; // the rest is on its way
        notifier->setEnabled(false);
        notifier->deleteLater();
        // A copy that ended before it said anything has nothing to refuse; a line without its
        // end, or with more after it, is not a request.
        if (end >= 0 && end + 1 == line->size())
            answerLine(line->left(end), onRequest);
        else if (!line->isEmpty())
            refuse();
    });
}

QSocketNotifier* listenOn(int fd, QObject* owner, const SingleInstance::RequestHandler& onRequest) {
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd, owner, onRequest] {
        // A queue's worth at a time: a client that connects without end must not keep the GUI
        // thread here.
        for (int taken = 0; taken <= kBacklog; ++taken) {
            const int copy = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (copy < 0)
                return;
            if (!peerIsUs(copy) || pendingRequests >= kMostPendingRequests)
                ::close(copy);
            else
                readRequest(copy, owner, onRequest);
        }
    });
    return notifier;
}

// --- the lock kept at its name ---

QPointer<QSocketNotifier> listenerBesideTheLock;

// Whether the lock held is on the file now at its name.
bool lockIsAtItsName() {
    const QByteArray path = guard.place + "/" + kLockName;
    struct stat held {
    }, named{};
    return ::fstat(guard.lockFd, &held) == 0 && held.st_nlink > 0 &&
           ::lstat(path.constData(), &named) == 0 && named.st_ino == held.st_ino &&
           named.st_dev == held.st_dev;
}

// A lock on a file that was removed guards nothing: it is taken on a new file (in the directory
// made again), and the socket beside it listens again. False while it cannot be had.
bool takeTheLockAgain(QObject* owner, const SingleInstance::RequestHandler& onRequest) {
    if (lockIsAtItsName())
        return true;
    if (guard.placeIsOurOwn ? !ourOwnPlaceIsUsable(guard.place, true)
                            : ::mkdir(guard.place.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    int fd = -1;
    if (takeLock(guard.place, true, fd) != Lock::Taken)
        return false;
    ::close(guard.lockFd);
    guard.lockFd = fd;
    delete listenerBesideTheLock;
    if (guard.pathFd >= 0)
        ::close(guard.pathFd);
    guard.pathFd = listenBesideTheLock(guard.place);
    if (guard.pathFd >= 0)
        listenerBesideTheLock = listenOn(guard.pathFd, owner, onRequest);
    return true;
}

// Watches the lock's file and directory. When the directory has gone, the lock is taken again at
// once; when only files in it went, after a pause, so as not to fill a directory that is being
// removed. Tried again every second while the lock cannot be had (its directory cannot be made).
void keepTheLock(QObject* owner, const SingleInstance::RequestHandler& onRequest) {
    auto* watcher = new QFileSystemWatcher(owner);
    auto* settle = new QTimer(watcher);
    settle->setSingleShot(true);
    settle->setInterval(kSettleMs);
    auto* retry = new QTimer(watcher);
    retry->setInterval(kLockRetryMs);
    const QStringList watched = {QFile::decodeName(guard.place),
                                 QFile::decodeName(guard.place + "/" + kLockName)};
    auto takeAgain = [=] {
        if (lockIsAtItsName())
            return;
        const bool taken = takeTheLockAgain(owner, onRequest);
        // Watches follow the files, not their names: what is at the names now is watched.
        const QStringList before = watcher->files() + watcher->directories();
        if (!before.isEmpty())
            watcher->removePaths(before);
        watcher->addPaths(watched);
        if (taken)
            retry->stop();
        else
            retry->start();
    };
    auto changed = [=] {
        if (lockIsAtItsName())
            return;
        if (::access(guard.place.constData(), F_OK) != 0)
            takeAgain();
        else
            settle->start();
    };
    QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, watcher, changed);
    QObject::connect(watcher, &QFileSystemWatcher::fileChanged, watcher, changed);
    QObject::connect(settle, &QTimer::timeout, watcher, takeAgain);
    QObject::connect(retry, &QTimer::timeout, watcher, takeAgain);
    watcher->addPaths(watched);
}

} // namespace

bool SingleInstance::CanCarryToken(const QByteArray& token) {
    return isRunOf(token, kLongestToken, '!', '~'); // printable ASCII but the space
}

SingleInstance::Outcome SingleInstance::ClaimOrTell(const QByteArray& word,
                                                    const QByteArray& token) {
    const QByteArray request = requestLine(word, token);
    const auto [place, placeIsOurOwn, placeUsable] = meetingPlace(true);
    const Address name = abstractAddress(place);

    int fd = newSocket();
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&name.address), name.size) == 0) {
        int lockFd = -1;
        const Lock lock = placeUsable ? takeLock(place, true, lockFd) : Lock::Unavailable;
        if (lock == Lock::HeldByAnother) {
            // A copy runs that found the name taken by someone else when it started.
            ::close(fd);
            return tellBesideTheLock(place, request);
        }
        if (::listen(fd, kBacklog) == 0)
            return becomeFirst(place, placeIsOurOwn, fd, lockFd);
        ::close(fd); // then the lock alone guards
        return becomeFirst(place, placeIsOurOwn, -1, lockFd);
    }
    if (fd >= 0)
        ::close(fd);

    // The name is bound: by a copy of ours, or by someone else who took it first.
    switch (connectTo(name, true, fd)) {
    case Reach::Connected:
        if (peerIsUs(fd))
            return send(fd, request) ? Outcome::Told : Outcome::Unanswered;
        ::close(fd);
        break;
    case Reach::Busy:
        // Whoever holds the name takes no connection now. Only if no copy of ours holds the
        // lock can it be someone else's.
        if (busyNameIsOurs(place, placeUsable))
            return Outcome::Unanswered;
        break;
    case Reach::NoListener:
        break;
    }

    // Someone else holds the name: the lock decides alone.
    int lockFd = -1;
    switch (placeUsable ? takeLock(place, true, lockFd) : Lock::Unavailable) {
    case Lock::Taken:
        return becomeFirst(place, placeIsOurOwn, -1, lockFd);
    case Lock::HeldByAnother:
        return tellBesideTheLock(place, request);
    case Lock::Unavailable:
        break;
    }
    std::fputs("pellamor: another user holds the places where copies of Pellamor meet; a copy "
               "started later will not find this one\n",
               stderr);
    return becomeFirst(place, placeIsOurOwn, -1, -1);
}

SingleInstance::Outcome SingleInstance::Tell(const QByteArray& word, const QByteArray& token) {
    const QByteArray request = requestLine(word, token);
    const Place at = meetingPlace(false);
    const QByteArray& place = at.path;
    int fd = -1;
    const Reach reach = connectTo(abstractAddress(place), false, fd);
    if (reach == Reach::Connected && peerIsUs(fd))
        return send(fd, request) ? Outcome::Told : Outcome::Unanswered;
    if (fd >= 0)
        ::close(fd);
    if (reach == Reach::Busy && busyNameIsOurs(place, at.usable))
        return Outcome::Unanswered;
    if (at.usable && lockIsHeld(place))
        return tellBesideTheLock(place, request);
    return Outcome::NoCopy;
}

void SingleInstance::ListenForLaterCopies(QObject* owner, const RequestHandler& onRequest) {
    if (guard.abstractFd >= 0)
        listenOn(guard.abstractFd, owner, onRequest);
    if (guard.pathFd >= 0)
        listenerBesideTheLock = listenOn(guard.pathFd, owner, onRequest);
    if (guard.lockFd >= 0)
        keepTheLock(owner, onRequest);
}

void SingleInstance::Release() {
    if (guard.place.isEmpty())
        return;
    // The files go while the lock is still held, so no later copy takes a lock on a file that is
    // about to go; the descriptors themselves close with the process.
    if (guard.pathFd >= 0)
        ::unlink((guard.place + "/" + kSocketName).constData());
    if (guard.lockFd >= 0) {
        const QByteArray path = guard.place + "/" + kLockName;
        struct stat held {
        }, named{};
        if (::fstat(guard.lockFd, &held) == 0 && ::lstat(path.constData(), &named) == 0 &&
            held.st_ino == named.st_ino && held.st_dev == named.st_dev)
            ::unlink(path.constData());
    }
    if (guard.placeIsOurOwn)
        ::rmdir(guard.place.constData()); // only when empty
    guard.place.clear();
}
