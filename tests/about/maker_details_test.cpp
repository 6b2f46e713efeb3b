// The maker's details file: the one supplied with the program, a changed one,
// and files that cannot be used.

#include "MakerDetails.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

// Calls ReadMakerDetails without a path for the embedded details, and with one for files in a
// temporary folder, which is removed together with this object.
class MakerDetailsTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // Gives back the full path. The file is closed on return, so its content is written out before
    // a test reads it.
    QString write(const char* name, const QByteArray& content) {
        const QString path = dir.filePath(QLatin1String(name));
        QFile file(path);
        // QVERIFY returns without a value and so cannot be used in a function that returns one;
        // qFatal ends the run instead. A short write and the -1 of a failed one both differ from
        // the size.
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void theSuppliedDetailsAreEmbedded() {
        const MakerDetails details = ReadMakerDetails();
        QCOMPARE(details.programmer, QStringLiteral("The Pellamor developers"));
        QCOMPARE(details.homePage, QStringLiteral("https://pellamor.example/"));
        QCOMPARE(details.eMail, QStringLiteral("pellamor@pellamor.example"));
        QCOMPARE(details.musicArchive, QStringLiteral("ccMixter (ccmixter.org)"));
        QCOMPARE(details.musicArchiveAddress, QStringLiteral("https://ccmixter.org/"));
        QCOMPARE(details.iconSite, QStringLiteral("iconarchive.com"));
        QCOMPARE(details.iconSiteAddress, QStringLiteral("https://www.iconarchive.com/"));
        QCOMPARE(details.licence, QStringLiteral("MIT License"));
        QCOMPARE(details.licenceAddress, QStringLiteral("https://opensource.org/license/mit/"));
    }

    // Commas and non-ASCII letters stay as written; what is left out is empty.
    void aDistributorsFileIsReadAsWritten() {
        // Covers a comment line, spaces around the equals sign and a space at the line's end,
        // which must not reach the value. QSettings would split the unquoted name at its comma
        // into a list; here it has to stay one string.
        const QString path = write("changed.ini", "; ours\n"
                                                  "[Maker]\n"
                                                  "Programmer=Müller, Jürgen\n"
                                                  "HomePage = https://jürgen.example/pellamor \n"
                                                  "[Licence]\n"
                                                  "Name=MIT\n");
        const MakerDetails details = ReadMakerDetails(path);
        QCOMPARE(details.programmer, QStringLiteral("Müller, Jürgen"));
        QCOMPARE(details.homePage, QStringLiteral("https://jürgen.example/pellamor"));
        QCOMPARE(details.licence, QStringLiteral("MIT"));
        // A key or section that is left out is no error, so a distributor may give just some of
        // the details.
        QVERIFY(details.eMail.isEmpty());
        QVERIFY(details.musicArchiveAddress.isEmpty());
        QVERIFY(details.licenceAddress.isEmpty());
    }

    // The folder exists yet cannot be read as a file, so testing for existence alone would not
    // satisfy both rows.
    void aFileThatCannotBeReadIsNamedInTheError_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing") << dir.filePath("missing.ini");
        QTest::newRow("a folder") << dir.path();
    }
    void aFileThatCannotBeReadIsNamedInTheError() {
        QFETCH(QString, path);
        try {
            ReadMakerDetails(path);
            // QFAIL returns and throws nothing, so the catch below cannot swallow it.
            QFAIL("no error");
        } catch (const std::runtime_error& error) {
            const QString text = QString::fromStdString(error.what());
            // Both the quoted path and the reason must appear, and the whole message is printed if
            // either does not.
            QVERIFY2(text.contains(QStringLiteral("„%1“").arg(path)) &&
                         text.contains(QStringLiteral("nicht gelesen werden")),
                     qPrintable(text));
        }
    }
};

QTEST_MAIN(MakerDetailsTest)
#include "maker_details_test.moc"
