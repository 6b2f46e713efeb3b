/*
 * Creates, fills and removes one track file in a directory of this run's own. Path and Write go
 * through ensureDirectory, which makes and locks the directory when needed; Exists, Delete and
 * Directory only use the one there is. privateDirectory and directoryLock belong together and are
 * reset together. RemoveLeftOvers tries the same lock on other runs' directories to learn whether
 * they are still in use.
 */
#include "TempTrackFile.h"

#include <QByteArray>
#include <QDir>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray privateDirectory; // empty until the first use
// Open on privateDirectory, with an flock that tells the next start this run still goes on.
int directoryLock = -1;

QString fromLocal(const QByteArray& bytes) {
    return QString::fromLocal8Bit(bytes);
}

QString reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void failCreate(const QString& path, int error) {
    throw EFCreateError(QStringLiteral("Die Datei „%1“ kann nicht erstellt werden. %2")
                            .arg(path, reason(error))
                            .toStdString());
}

// lstat does not follow a link, so a link put in the directory's place fails the S_ISDIR test.
bool isOurDirectory(const QByteArray& dir) {
    struct stat info {};
    return ::lstat(dir.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
}

void unlockDirectory() {
    if (directoryLock >= 0)
        ::close(directoryLock);
    directoryLock = -1;
}

bool tryMakeDirectoryUnder(const QByteArray& base) {
    if (base.isEmpty())
        return false;
    // mkdtemp writes the chosen letters over the six X in place, so the pattern must be a buffer
    // of our own.
    QByteArray pattern = base + "/pellamor-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return false;
    privateDirectory = pattern;
    directoryLock = ::open(pattern.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // The lock lasts as long as the descriptor is open, so the system frees it even when the run
    // is killed.
    if (directoryLock >= 0)
        ::flock(directoryLock, LOCK_EX | LOCK_NB);
    return true;
}

// Checks the directory again at each call; if it is gone or has another owner or mode, the old
// lock is dropped and a new directory is made.
QByteArray ensureDirectory() {
    if (!privateDirectory.isEmpty() && isOurDirectory(privateDirectory))
        return privateDirectory;
    privateDirectory.clear();
    unlockDirectory();
    const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    if (tryMakeDirectoryUnder(runtimeDir))
        return privateDirectory;
    // Kept at once, as the second attempt may overwrite errno.
    const int runtimeError = errno;
    if (tryMakeDirectoryUnder(QDir::tempPath().toLocal8Bit()))
        return privateDirectory;
    const int tempError = errno;
    // The error tells of the preferred place. Without XDG_RUNTIME_DIR the first attempt never got
    // to mkdtemp and its errno means nothing, so the temporary directory's is used.
    const QByteArray base = runtimeDir.isEmpty() ? QDir::tempPath().toLocal8Bit() : runtimeDir;
    failCreate(fromLocal(base + "/pellamor-XXXXXX/") + TempTrackFile::FileName,
               runtimeDir.isEmpty() ? tempError : runtimeError);
}

QByteArray filePath() {
    return ensureDirectory() + "/" + TempTrackFile::FileName;
}

} // namespace

QString TempTrackFile::Path() {
    return fromLocal(filePath());
}

QString TempTrackFile::Directory() {
    return fromLocal(privateDirectory);
}

bool TempTrackFile::Exists() {
    if (privateDirectory.isEmpty())
        return false;
    struct stat info {};
    return ::lstat((privateDirectory + "/" + FileName).constData(), &info) == 0;
}

void TempTrackFile::Delete() {
    if (!privateDirectory.isEmpty())
        ::unlink((privateDirectory + "/" + FileName).constData());
}

void TempTrackFile::Write(const void* data, std::size_t size, const PieceWritten& written) {
    // A quarter of a megabyte: few calls, and little of the source in memory at once for a
    // caller that lets each piece go once written.
    constexpr std::size_t kPiece = std::size_t{256} * 1024;
    const QByteArray path = filePath();
    // With O_EXCL a file left from the track before makes this fail with EEXIST, so it has to be
    // deleted before the next Write.
    const int fd =
        ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        failCreate(fromLocal(path), errno);
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        // write may take less than it was offered, so the loop goes on from what was really
        // written. If all is taken, 600 KiB go out as 256, 256 and 88.
        const ssize_t n = ::write(fd, bytes + done, std::min(kPiece, size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so a full disk is reported for it. The value is
            // saved before close and unlink can change it.
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(path.constData());
            failCreate(fromLocal(path), error);
        }
        if (written)
            written(bytes + done, static_cast<std::size_t>(n));
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so the file counts as written only
    // after this.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(path.constData());
        failCreate(fromLocal(path), error);
    }
}

void TempTrackFile::DeleteAll() {
    if (privateDirectory.isEmpty())
        return;
    // The file goes first, as rmdir removes only an empty directory.
    Delete();
    ::rmdir(privateDirectory.constData());
    // With the name cleared, a later Path or Write starts over with a new directory.
    privateDirectory.clear();
    unlockDirectory();
}

namespace {

// "pellamor-" and the six letters or digits of mkdtemp.
bool isPrivateDirectoryName(const char* name) {
    constexpr std::size_t kPrefix = 9;
    if (std::strncmp(name, "pellamor-", kPrefix) != 0 || std::strlen(name) != kPrefix + 6)
        return false;
    for (const char* c = name + kPrefix; *c; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c)))
            return false;
    return true;
}

// A directory just made by a copy that starts takes its lock a moment after mkdtemp, and is
// empty until then: an empty one is left alone while it is young.
constexpr int kYoungSeconds = 10;

// Looks at the name, opens it and compares device and inode, so that a directory exchanged between
// the two steps is left alone.
void removeIfLeftOver(int base, const char* name) {
    struct stat named {};
    if (::fstatat(base, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(named.st_mode) ||
        named.st_uid != ::geteuid())
        return;
    const int dir = ::openat(base, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return;
    struct stat opened {};
    const bool same = ::fstat(dir, &opened) == 0 && opened.st_ino == named.st_ino &&
                      opened.st_dev == named.st_dev;
    // A run still going holds this lock, and LOCK_NB then fails at once instead of waiting.
    // Closing dir frees it again.
    if (same && ::flock(dir, LOCK_EX | LOCK_NB) == 0) {
        const bool hadFile = ::unlinkat(dir, TempTrackFile::FileName, 0) == 0;
        // One that held the track is past its start and goes at any age; an empty one 3 seconds
        // old stays, one of 11 seconds goes. The time was read before the unlink, which itself
        // changes it.
        if (hadFile || ::time(nullptr) - named.st_mtime > kYoungSeconds)
            ::unlinkat(base, name, AT_REMOVEDIR); // fails, as it should, if anything else is in it
    }
    ::close(dir);
}

void removeLeftOversUnder(const QByteArray& basePath) {
    if (basePath.isEmpty())
        return;
    DIR* listing = ::opendir(basePath.constData());
    if (!listing)
        return;
    // This descriptor belongs to the listing and is closed by closedir, so it must not be closed
    // separately.
    const int base = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        if (isPrivateDirectoryName(entry->d_name) &&
            basePath + "/" + entry->d_name != privateDirectory)
            removeIfLeftOver(base, entry->d_name);
    }
    ::closedir(listing);
}

} // namespace

// Looks in both places, as ensureDirectory may have used either.
void TempTrackFile::RemoveLeftOvers() {
    removeLeftOversUnder(qgetenv("XDG_RUNTIME_DIR"));
    removeLeftOversUnder(QDir::tempPath().toLocal8Bit());
}
