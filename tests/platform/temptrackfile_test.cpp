// The temporary track file: where it lives, its modes, and that nothing that
// already stands at its name is followed or overwritten.

#include "TempTrackFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

// Exercises TempTrackFile on a real file system, with XDG_RUNTIME_DIR pointed at a throwaway
// directory before the first test. Each test writes or prepares files there and then reads modes,
// owners and contents back through the static helpers. The tests share that directory and the
// process environment, so whatever a test changes outside the track directory it has to put back
// itself. Cases that need a second owner are skipped unless the run is root's.
class TempTrackFileTest : public QObject {
    Q_OBJECT
    QTemporaryDir runtimeDir_;

    // lstat measures a link itself rather than its target. On failure the result is ~0u, which no
    // mode masked with 0777 can equal, so a missing path fails the comparison.
    static unsigned modeOf(const QString& path) {
        struct stat info {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : ~0u;
    }
    static constexpr uid_t nobody = 65534;
    static uid_t ownerOf(const QString& path) {
        struct stat info {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_uid : uid_t(-1);
    }
    // An unreadable file and an empty one both give an empty array, so callers compare with
    // non-empty text.
    static QByteArray contentOf(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase() {
        QVERIFY(runtimeDir_.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir_.path()));
    }
    // Runs after each data row too, so the next row starts without a track directory from the last
    // one.
    void cleanup() { TempTrackFile::DeleteAll(); }

    void livesInAPrivateDirectoryWithPrivateModes() {
        TempTrackFile::Write("abc", 3);
        const QString path = TempTrackFile::Path();
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("temp666.mp3"));
        // Cutting off the last path section leaves the parent, which proves that the track
        // directory lies exactly one level below the runtime directory.
        QCOMPARE(QFileInfo(path).dir().absolutePath().section('/', 0, -2), runtimeDir_.path());
        QCOMPARE(modeOf(TempTrackFile::Directory()), 0700u);
        QCOMPARE(modeOf(path), 0600u);
        QCOMPARE(contentOf(path), QByteArray("abc"));
        TempTrackFile::Delete();
        QVERIFY(!TempTrackFile::Exists());
        TempTrackFile::DeleteAll();
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(QDir(runtimeDir_.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
    }

    void neverFollowsOrOverwritesWhatStandsAtItsName_data() {
        QTest::addColumn<bool>("asLink");
        QTest::addColumn<bool>("ofAnotherUser");
        QTest::newRow("a symbolic link") << true << false;
        QTest::newRow("a file") << false << false;
        QTest::newRow("a file of another user") << false << true;
    }
    void neverFollowsOrOverwritesWhatStandsAtItsName() {
        QFETCH(bool, asLink);
        QFETCH(bool, ofAnotherUser);
        if (ofAnotherUser && ::geteuid() != 0)
            QSKIP("only root can give a file to another user");
        // Asking for the path already makes the directory but not the file, so the link or copy
        // below finds its place ready and its name free.
        const QString path = TempTrackFile::Path();
        const QString victim = runtimeDir_.filePath(QStringLiteral("victim"));
        {
            // The inner scope closes the file, so its content is on disk before it is copied or
            // linked to.
            QFile file(victim);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("precious");
        }
        if (asLink)
            QCOMPARE(::symlink(QFile::encodeName(victim).constData(),
                               QFile::encodeName(path).constData()),
                     0);
        else
            QVERIFY(QFile::copy(victim, path));
        // lchown changes the entry at the path itself and would not pass through a link.
        if (ofAnotherUser)
            QCOMPARE(::lchown(QFile::encodeName(path).constData(), nobody, nobody), 0);
        QVERIFY_THROWS_EXCEPTION(EFCreateError, TempTrackFile::Write("evil", 4));
        QCOMPARE(contentOf(victim), QByteArray("precious"));
        // For a link this would only read the victim again, which has just been checked.
        if (!asLink)
            QCOMPARE(contentOf(path), QByteArray("precious"));
        // An unchanged owner shows that the file was not swapped for a new one with the same
        // content.
        if (ofAnotherUser)
            QCOMPARE(ownerOf(path), nobody);
        QFile::remove(victim);
    }

    void aDirectoryThatIsNotOursIsNeverWrittenInto() {
        if (::geteuid() != 0)
            QSKIP("only root can give a directory to another user");
        const QString theirs =
            QFileInfo(TempTrackFile::Path()).path(); // made as ours, then given away
        QCOMPARE(::chown(QFile::encodeName(theirs).constData(), nobody, nobody), 0);
        // The remembered directory now belongs to someone else, so this write has to notice that
        // and make a fresh one.
        TempTrackFile::Write("ours", 4);
        QVERIFY(TempTrackFile::Directory() != theirs);
        QCOMPARE(modeOf(TempTrackFile::Directory()), 0700u);
        QCOMPARE(ownerOf(TempTrackFile::Directory()), ::geteuid());
        QCOMPARE(QDir(theirs).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
        // Directory() has moved on to the new place, so the abandoned directory is removed by
        // hand.
        QDir(theirs).removeRecursively();
    }

    void aVanishedDirectoryIsMadeAgain() {
        TempTrackFile::Write("one", 3);
        const QString first = TempTrackFile::Directory();
        // Stands for something outside the program clearing the directory while it is still
        // remembered.
        QVERIFY(QDir(first).removeRecursively());
        TempTrackFile::Write("two", 3);
        QVERIFY(QFileInfo(TempTrackFile::Directory()).isDir());
        QCOMPARE(contentOf(TempTrackFile::Path()), QByteArray("two"));
        QCOMPARE(modeOf(TempTrackFile::Directory()), 0700u);
    }

    // What a run that was killed left is removed at the next start; nothing else is.
    void removesWhatAKilledRunLeftAndNothingElse_data() {
        QTest::addColumn<QString>("name");
        // Chooses the preparation: "track" leaves only the track file, "old" and the empty string
        // leave no file, and the other words add a lock, an owner, a second file or a link.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("removed");
        QTest::newRow("left by a killed run") << "pellamor-Kill01"
                                              << "track" << true;
        QTest::newRow("left empty, long ago") << "pellamor-Kill02"
                                              << "old" << true;
        QTest::newRow("in use (its lock held)") << "pellamor-InUse1"
                                                << "locked" << false;
        QTest::newRow("just made, empty") << "pellamor-Young1"
                                          << "" << false;
        QTest::newRow("another user's") << "pellamor-Other1"
                                        << "theirs" << false;
        QTest::newRow("holding more than the track") << "pellamor-More01"
                                                     << "more" << false;
        QTest::newRow("a link to a directory") << "pellamor-Link01"
                                               << "link" << false;
        // The other rows have six characters after the hyphen; "Kill001" has seven, so it must be
        // left alone although its content matches a killed run's.
        QTest::newRow("not a name of ours") << "pellamor-Kill001"
                                            << "track" << false;
    }
    void removesWhatAKilledRunLeftAndNothingElse() {
        QFETCH(QString, name);
        QFETCH(QString, how);
        QFETCH(bool, removed);
        if (how == QLatin1String("theirs") && ::geteuid() != 0)
            QSKIP("only root can give a directory to another user");
        QTemporaryDir temp; // the system temporary directory is looked in too: not the machine's
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        const QString dir = runtimeDir_.filePath(name);
        const QString target = temp.filePath(QStringLiteral("target"));
        // For the link row only the target is made, because symlink fails if its own name is
        // already taken.
        QVERIFY(QDir().mkpath(how == QLatin1String("link") ? target : dir));
        if (how == QLatin1String("link"))
            QCOMPARE(::symlink(QFile::encodeName(target).constData(),
                               QFile::encodeName(dir).constData()),
                     0);
        const QString track = dir + QStringLiteral("/temp666.mp3");
        if (how != QLatin1String("old") && !how.isEmpty())
            QVERIFY(QFile(track).open(QIODevice::WriteOnly));
        if (how == QLatin1String("more"))
            QVERIFY(QFile(dir + QStringLiteral("/notes")).open(QIODevice::WriteOnly));
        // This comes after the directory is set up, since adding an entry would renew its
        // modification time. Sixty seconds of age are all that separates this row from the "just
        // made" one.
        if (how == QLatin1String("old")) {
            const timespec longAgo[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(dir).constData(), longAgo, 0), 0);
        }
        if (how == QLatin1String("theirs"))
            QCOMPARE(::chown(QFile::encodeName(dir).constData(), nobody, nobody), 0);
        // A flock belongs to the open file description, so a second open of the directory meets
        // the lock even within the same process.
        const int lock = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
        if (how == QLatin1String("locked"))
            QCOMPARE(::flock(lock, LOCK_EX), 0);

        // Has to run before the descriptor is closed, because closing it releases the lock.
        TempTrackFile::RemoveLeftOvers();
        ::close(lock);
        // exists() follows links, so the link row passes only if both the link and its target are
        // still there.
        QCOMPARE(QFileInfo::exists(dir), !removed);
        if (how == QLatin1String("link"))
            QVERIFY(QFileInfo::exists(track)); // the track file where the link points stays
        if (how == QLatin1String("locked") || how == QLatin1String("theirs"))
            QVERIFY(QFileInfo::exists(track));
        // Through a link this empties the target but cannot remove the link itself; the
        // QFile::remove below does that.
        QDir(dir).removeRecursively();
        QFile::remove(dir);
        qunsetenv("TMPDIR");
    }
    // The run's own directory looks just like a killed run's, holding nothing but the track file,
    // and still has to survive the sweep.
    void theRunsOwnDirectoryIsNeverRemoved() {
        TempTrackFile::Write("mine", 4);
        TempTrackFile::RemoveLeftOvers();
        QCOMPARE(contentOf(TempTrackFile::Path()), QByteArray("mine"));
    }

    void anUnusableLocationNamesThePathAndTheReason() {
        // Root ignores permissions, so make both places regular files instead.
        const QString notADir = runtimeDir_.filePath(QStringLiteral("not-a-directory"));
        // Making a directory beneath a regular file fails with ENOTDIR, for root as well.
        QFile file(notADir);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(notADir));
        qputenv("TMPDIR", QFile::encodeName(notADir));
        try {
            TempTrackFile::Write("x", 1);
            QFAIL("writing must fail where no directory can be made");
        } catch (const EFCreateError& e) {
            const QString text = QString::fromUtf8(e.what());
            // The generated directory name between the two checked parts is left open. Both
            // variables hold the same path, so the text does not tell which place was tried last.
            QVERIFY2(text.startsWith(QStringLiteral("Die Datei „%1/").arg(notADir)),
                     qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral(
                         "temp666.mp3“ kann nicht erstellt werden. Not a directory")),
                     qPrintable(text));
        }
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir_.path()));
        qunsetenv("TMPDIR");
        // A write after the failure shows that the failed attempt leaves nothing behind that
        // blocks a later one.
        TempTrackFile::Write("back", 4);
        QCOMPARE(contentOf(TempTrackFile::Path()), QByteArray("back"));
    }
};

QTEST_GUILESS_MAIN(TempTrackFileTest)
#include "temptrackfile_test.moc"
