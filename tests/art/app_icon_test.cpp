/*
 * Checks an icon file and a set of separate PNG icons read from the source tree. The icon's
 * directory is parsed once, before the other slots run, into entries_; two of those slots cut each
 * image out of ico_ by its recorded offset and length, and isPng() decides which of them examines
 * it. A third compares the whole set with a fixed list, and the theme PNG slot loads its own
 * files.
 */
#include "art_files.h"

#include <QImage>

#include <algorithm>
#include <set>
#include <tuple>

using namespace art;

namespace {

// One 16-byte directory record, decoded. size is in pixels, with a stored 0 already turned into
// 256; offset counts from the start of the file.
struct IconEntry {
    int size = 0;
    int bitCount = 0;
    std::uint32_t bytes = 0;
    std::uint32_t offset = 0;
};

constexpr char pngSignature[] = "\x89PNG\r\n\x1a\n";

bool isPng(const QByteArray& data) {
    return data.startsWith(QByteArray(pngSignature, 8));
}

std::uint32_t be32(const QByteArray& bytes, qsizetype offset) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<std::uint8_t>(bytes[offset + i]);
    return v;
}

// Whether the AND mask of a BMP entry marks (x, y) as clear; y counted from the top.
bool maskedOut(const QByteArray& entry, int size, int bitCount, int x, int y) {
    const int paletteBytes = bitCount == 8 ? 256 * 4 : 0;
    // Rows are padded to four bytes: 16 px at 8 bits take 16 colour bytes, while their 16 mask
    // bits take (16 + 31) / 32 * 4 = 4.
    const int colourRow = (size * bitCount / 8 + 3) / 4 * 4;
    const int maskRow = (size + 31) / 32 * 4;
    const qsizetype maskStart = 40 + paletteBytes + colourRow * size;
    const auto byte =
        static_cast<std::uint8_t>(entry[maskStart + (size - 1 - y) * maskRow + x / 8]);
    // The leftmost pixel is the high bit, so x = 10 reads byte 1 of the row with 0x80 >> 2 = 0x20.
    return byte & (0x80 >> (x % 8));
}

} // namespace

class AppIconTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void holdsTheEightImages();
    void bitmapEntriesAreWellFormed();
    void pngEntriesAreWellFormed();
    void themePngsHaveTheirSizes_data();
    void themePngsHaveTheirSizes();

private:
    QByteArray ico_;
    std::vector<IconEntry> entries_;
};

// A failed check here makes Qt Test skip the other slots, so they can rely on entries_ being
// complete.
void AppIconTest::initTestCase() {
    ico_ = sourceFile("assets/icon/pellamor.ico");
    QVERIFY(ico_.size() > 6);
    QCOMPARE(le(ico_, 0, 2), 0u);
    QCOMPARE(le(ico_, 2, 2), 1u); // an icon, not a cursor
    const int count = static_cast<int>(le(ico_, 4, 2));
    QVERIFY(ico_.size() >= 6 + 16 * count);
    for (int i = 0; i < count; ++i) {
        const qsizetype at = 6 + 16 * i;
        IconEntry entry;
        entry.size = static_cast<std::uint8_t>(ico_[at]);
        // One byte can't hold 256, so the format writes it as 0. The square check below compares
        // the raw bytes, 0 with 0.
        if (entry.size == 0)
            entry.size = 256;
        QCOMPARE(static_cast<std::uint8_t>(ico_[at + 1]), static_cast<std::uint8_t>(ico_[at]));
        QCOMPARE(le(ico_, at + 4, 2), 1u); // planes
        entry.bitCount = static_cast<int>(le(ico_, at + 6, 2));
        entry.bytes = le(ico_, at + 8, 4);
        entry.offset = le(ico_, at + 12, 4);
        QVERIFY(entry.offset + entry.bytes <= static_cast<std::uint32_t>(ico_.size()));
        entries_.push_back(entry);
    }
}

void AppIconTest::holdsTheEightImages() {
    // A multiset ignores the order in the file but keeps duplicates, so a repeated image fails as
    // surely as a missing one.
    std::multiset<std::tuple<int, int, bool>> found;
    for (const IconEntry& e : entries_)
        found.insert({e.size, e.bitCount, isPng(ico_.mid(e.offset, e.bytes))});
    const std::multiset<std::tuple<int, int, bool>> expected = {
        {48, 8, false},  {32, 8, false},  {16, 8, false}, {48, 32, false},
        {32, 32, false}, {16, 32, false}, {256, 8, true}, {256, 32, true},
    };
    QCOMPARE(found, expected);

    // Entries may not overlap each other or the directory.
    std::vector<IconEntry> byOffset = entries_;
    std::sort(byOffset.begin(), byOffset.end(),
              [](const IconEntry& a, const IconEntry& b) { return a.offset < b.offset; });
    // Once sorted by offset, each image need only be checked against the end of the one before.
    // With eight entries the first may begin at 6 + 128 = 134; gaps are allowed.
    std::uint32_t end = 6 + 16 * static_cast<std::uint32_t>(entries_.size());
    for (const IconEntry& e : byOffset) {
        QVERIFY(e.offset >= end);
        end = e.offset + e.bytes;
    }
}

// Header, length, and a mask that clears the corner outside the disc and keeps the middle.
void AppIconTest::bitmapEntriesAreWellFormed() {
    for (const IconEntry& e : entries_) {
        const QByteArray entry = ico_.mid(e.offset, e.bytes);
        if (isPng(entry))
            continue;
        const QString which = QString("%1 px, %2 bit").arg(e.size).arg(e.bitCount);
        QVERIFY2(le(entry, 0, 4) == 40, qPrintable(which));
        QVERIFY2(static_cast<int>(le(entry, 4, 4)) == e.size, qPrintable(which));
        // The header's height counts the colour rows and the mask rows together, hence twice the
        // size.
        QVERIFY2(static_cast<int>(le(entry, 8, 4)) == 2 * e.size, qPrintable(which));
        QVERIFY2(le(entry, 12, 2) == 1, qPrintable(which));
        QVERIFY2(static_cast<int>(le(entry, 14, 2)) == e.bitCount, qPrintable(which));
        QVERIFY2(le(entry, 16, 4) == 0, qPrintable(which));
        const int colourRow = (e.size * e.bitCount / 8 + 3) / 4 * 4;
        const int maskRow = (e.size + 31) / 32 * 4;
        const int palette = e.bitCount == 8 ? 256 * 4 : 0;
        // 16 px at 8 bits gives 40 + 1024 + (16 + 4) * 16 = 1384 bytes. This must hold before the
        // mask and alpha reads below, which index entry directly.
        QVERIFY2(static_cast<int>(e.bytes) == 40 + palette + (colourRow + maskRow) * e.size,
                 qPrintable(which));
        QVERIFY2(maskedOut(entry, e.size, e.bitCount, 0, 0), qPrintable(which));
        QVERIFY2(!maskedOut(entry, e.size, e.bitCount, e.size / 2, e.size / 2), qPrintable(which));
        if (e.bitCount == 32) {
            // Alpha is the last of a pixel's four bytes. Rows need no padding at four bytes a
            // pixel, and the bottom row comes first.
            const auto alphaAt = [&](int x, int y) {
                return static_cast<std::uint8_t>(
                    entry[40 + ((e.size - 1 - y) * e.size + x) * 4 + 3]);
            };
            QVERIFY2(alphaAt(0, 0) == 0 && alphaAt(e.size / 2, e.size / 2) == 255,
                     qPrintable(which));
        }
    }
}

void AppIconTest::pngEntriesAreWellFormed() {
    for (const IconEntry& e : entries_) {
        const QByteArray entry = ico_.mid(e.offset, e.bytes);
        if (!isPng(entry))
            continue;
        // The signature takes 8 bytes and the chunk length 4, so the type is at 12, followed by
        // width, height, depth and colour type.
        QCOMPARE(entry.mid(12, 4), QByteArray("IHDR"));
        QCOMPARE(be32(entry, 16), 256u);
        QCOMPARE(be32(entry, 20), 256u);
        const int bitDepth = static_cast<std::uint8_t>(entry[24]);
        const int colourType = static_cast<std::uint8_t>(entry[25]);
        // 3: palettised, 8 bits an index; 6: RGBA, 8 bits a channel.
        QCOMPARE(bitDepth, 8);
        QCOMPARE(colourType, e.bitCount == 8 ? 3 : 6);

        QImage image;
        QVERIFY(image.loadFromData(entry, "PNG"));
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(128, 128)), 255);
    }
}

void AppIconTest::themePngsHaveTheirSizes_data() {
    QTest::addColumn<int>("size");
    // Each row is one run of themePngsHaveTheirSizes(), with the size used both in the file name
    // and as the expected edge.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        QTest::addRow("%d", size) << size;
}

void AppIconTest::themePngsHaveTheirSizes() {
    QFETCH(int, size);
    QImage image;
    QVERIFY(
        image.loadFromData(sourceFile(QString("assets/icon/pellamor-%1.png").arg(size)), "PNG"));
    QCOMPARE(image.size(), QSize(size, size));
    QVERIFY(image.hasAlphaChannel());
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
}

QTEST_GUILESS_MAIN(AppIconTest)
#include "app_icon_test.moc"
