// The committed catalogues, byte by byte: the stream form the player relies on, the sizes,
// and the titles and credits that name the tracks.

#include "Mp3Frames.h"

#include <QFile>
#include <QStringList>
#include <QTest>

namespace {

// Checks the committed assets without decoding any audio. Every track in both folders goes through
// streamFormatError, where an empty string means success, and the same checker is then fed inputs
// it has to refuse. The remaining tests bound the file sizes and hold the titles and credits
// against each other. Qt Test runs a _data slot before its namesake and calls the namesake once
// per row; the slots share no state and read the files afresh.
constexpr int trackCount = 39;

ExpectedStream expectedFor(int number) {
    return number == 19 ? ExpectedStream::variableWithoutHeaderFrame
                        : ExpectedStream::constant64WithInfoFrame;
}

QString trackFile(const QString& folder, int number) {
    return sourcePath(QStringLiteral("assets/%1/Top%2.mp3").arg(folder).arg(number));
}

QStringList readLines(const QString& relative) {
    QString text = QString::fromUtf8(readWholeFile(sourcePath(relative)));
    // Without this a final newline would give split an extra empty entry, 40 titles instead of 39.
    // Only one newline goes, so a blank last line still breaks the count.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

// Takes what precedes the first separator, so "A - B - C" gives "A". With no separator the whole
// title comes back, which is why the caller also counts separators.
QString artistOf(const QString& title) {
    return title.section(QStringLiteral(" - "), 0, 0);
}

} // namespace

class CatalogueFormatTest : public QObject {
    Q_OBJECT

private slots:
    void everyTrackHasTheStreamForm_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("number");
        for (const char* folder : {"tracks", "test-tracks"})
            for (int n = 1; n <= trackCount; ++n)
                QTest::addRow("%s/Top%d", folder, n) << QString::fromLatin1(folder) << n;
    }
    void everyTrackHasTheStreamForm() {
        QFETCH(QString, folder);
        QFETCH(int, number);
        const QByteArray file = readWholeFile(trackFile(folder, number));
        QVERIFY2(!file.isEmpty(), qPrintable(trackFile(folder, number) + " is missing"));
        const QString error = streamFormatError(file, expectedFor(number));
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // The checker itself must see each kind of fault; a copy of a good file is spoiled once
    // for each and must be refused.
    void spoiledFilesAreRefused_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("expected");
        const QByteArray good = readWholeFile(trackFile(QStringLiteral("test-tracks"), 1));
        const QByteArray variable = readWholeFile(trackFile(QStringLiteral("test-tracks"), 19));
        const int constant = int(ExpectedStream::constant64WithInfoFrame);
        const int vbr = int(ExpectedStream::variableWithoutHeaderFrame);

        // The length is given because the literal holds zero bytes; without it the array would
        // stop after the fourth byte.
        QByteArray id3 = QByteArray("ID3\x04\x00\x00\x00\x00\x00\x00", 10) + good;
        QByteArray id3v1 = good + "TAG" + QByteArray(125, ' ');
        QByteArray mpeg1 = good;
        // 0xFB keeps the sync bits and Layer III but sets the version bits to MPEG-1.
        mpeg1[1] = char(0xFB);
        QByteArray stereo = good;
        // Clears the two channel mode bits at the top of the fourth header byte: 11 is mono, 00
        // stereo.
        stereo[3] = char(stereo[3] & 0x3F);
        QByteArray cutShort = good.left(good.size() - 5);
        QByteArray trailingJunk = good + "junk";
        QByteArray noInfo = good;
        // Offset 13 is the 4 header bytes plus the 9 bytes of side information in a mono MPEG-2
        // frame, where the Info tag sits. Swapping four bytes for four leaves the frame boundaries
        // where they were.
        noInfo.replace(13, 4, "Xxxx");
        QByteArray taggedVbr = variable;
        taggedVbr.replace(13, 4, "Xing");

        QTest::newRow("ID3v2 at the start") << id3 << constant;
        QTest::newRow("ID3v1 at the end") << id3v1 << constant;
        QTest::newRow("MPEG-1 header") << mpeg1 << constant;
        QTest::newRow("stereo header") << stereo << constant;
        QTest::newRow("last frame cut short") << cutShort << constant;
        QTest::newRow("bytes after the last frame") << trailingJunk << constant;
        QTest::newRow("no Info frame") << noInfo << constant;
        QTest::newRow("VBR stream with a Xing frame") << taggedVbr << vbr;
        // The last two rows pass unspoiled files with the wrong expectation, so the checker has to
        // tell the two forms apart.
        QTest::newRow("CBR stream taken for VBR") << good << vbr;
        QTest::newRow("VBR stream taken for CBR") << variable << constant;
    }
    void spoiledFilesAreRefused() {
        QFETCH(QByteArray, file);
        QFETCH(int, expected);
        QVERIFY(!streamFormatError(file, ExpectedStream(expected)).isEmpty());
    }

    void realTracksHaveFullTrackSizes() {
        qint64 total = 0;
        for (int n = 1; n <= trackCount; ++n) {
            // size() is 0 for a file that doesn't exist, so the lower bound catches that too. At
            // 64 kbit/s, 8000 bytes a second, 480000 bytes is 60 seconds.
            const qint64 size = QFile(trackFile(QStringLiteral("tracks"), n)).size();
            QVERIFY2(size >= 480000 && size <= 2900000,
                     qPrintable(QStringLiteral("Top%1.mp3 is %2 bytes").arg(n).arg(size)));
            total += size;
        }
        QVERIFY2(total <= 40000000, qPrintable(QStringLiteral("%1 bytes in all").arg(total)));
    }

    void titlesAndCreditsAgree() {
        const QStringList titles = readLines(QStringLiteral("assets/titles.txt"));
        const QStringList credits = readLines(QStringLiteral("assets/credits.txt"));
        QCOMPARE(titles.size(), trackCount);
        QCOMPARE(credits.size(), 10);

        QStringList artistsInOrder;
        for (const QString& title : titles) {
            const QString artist = artistOf(title);
            QVERIFY2(title.count(QStringLiteral(" - ")) >= 1 && !artist.isEmpty() &&
                         title.size() > artist.size() + 3,
                     qPrintable(QStringLiteral("\"%1\" is not \"Artist - Title\"").arg(title)));
            QVERIFY2(credits.contains(artist),
                     qPrintable(QStringLiteral("%1 is not in the credits").arg(artist)));
            // A new entry starts only where the artist changes, so artists A, A, B, A fail on the
            // fourth title.
            if (artistsInOrder.isEmpty() || artistsInOrder.last() != artist) {
                QVERIFY2(!artistsInOrder.contains(artist),
                         qPrintable(QStringLiteral("%1's tracks are not together").arg(artist)));
                artistsInOrder.append(artist);
            }
        }
        // Every credit names an artist of the catalogue, in the order of the titles.
        QCOMPARE(artistsInOrder, credits);
        QStringList sorted = credits;
        sorted.sort(Qt::CaseInsensitive);
        QCOMPARE(credits, sorted);
        for (const QString& artist : credits) {
            const qsizetype tracks =
                std::count_if(titles.begin(), titles.end(),
                              [&](const QString& t) { return artistOf(t) == artist; });
            QVERIFY2(tracks >= 3 && tracks <= 5,
                     qPrintable(QStringLiteral("%1 has %2 tracks").arg(artist).arg(tracks)));
        }
    }
};

QTEST_GUILESS_MAIN(CatalogueFormatTest)
#include "catalogue_format_test.moc"
