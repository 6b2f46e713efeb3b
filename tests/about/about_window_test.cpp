// The about window as designed: its components, their places, texts and
// looks, the picture, the credits scroller's settings, and the links.

#include "ClickableLabel.h"
#include "PellamorVersion.h"
#include "TACredits.h"
#include "uUber.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QTest>
#include <QUrl>

namespace {

// Heading and Value are checked alike, with no underline, an arrow cursor and the window's text
// colour. Version adds only the underline, while Link has the underline, the hand cursor and blue
// ink.
enum class Look { Heading, Value, Version, Link };

// Takes the place of the desktop's URL opener.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // Kept in order of arrival and compared as a whole list, so an address opened twice fails as
    // surely as a wrong one.
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this by its name, "open", so it has to stay a slot taking a QUrl.
    void open(const QUrl& url) { urls << url; }
};

// The addresses are spelled out here so that the links are compared with fixed text and not with
// what the program itself reads.
const QString Home = QStringLiteral("https://pellamor.example/");
const QString Licence = QStringLiteral("https://opensource.org/license/mit/");
const QString MusicArchive = QStringLiteral("https://ccmixter.org/");
const QString IconSite = QStringLiteral("https://www.iconarchive.com/");

} // namespace

// One window serves all the tests, and Qt Test runs them in the order they are declared. The first
// needs the window still hidden, the label test then shows it, and the later ones leave it shown.
// Clicks reach OpenedUrls through the URL handlers, which stay set from initTestCase to
// cleanupTestCase.
class AboutWindowTest : public QObject {
    Q_OBJECT
    TForm3* window = nullptr;
    OpenedUrls opened;

private slots:
    // The schemes cover more than the links use, so an address that wrongly began with http or
    // file would land in the list too, and not start a program on the desktop.
    void initTestCase() {
        window = new TForm3;
        for (const char* scheme : {"https", "http", "mailto", "file"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &opened, "open");
    }
    // The handlers point at a member of this object, so they are taken back before it is
    // destroyed.
    void cleanupTestCase() {
        for (const char* scheme : {"https", "http", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
        delete window;
    }
    // Runs before each data row as well as each test, so a row sees just the addresses its own
    // clicks opened.
    void init() { opened.urls.clear(); }

    // Has to stay ahead of the label test, which shows the window: the last check here wants it
    // hidden after construction.
    void theWindowIsAsDesigned() {
        QCOMPARE(window->windowTitle(), QStringLiteral("Über.."));
        QCOMPARE(window->size(), QSize(367, 533));
        const Qt::WindowFlags flags = window->windowFlags();
        for (Qt::WindowType wanted :
             {Qt::Window, Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
              Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint})
            QVERIFY(flags.testFlag(wanted));
        QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
        QVERIFY(!flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
        QCOMPARE(window->font().pixelSize(), 11);
        // Button face, as the scroller's background and border are.
        QCOMPARE(window->palette().color(QPalette::Window),
                 window->palette().color(QPalette::Button));
        // Lists the sizes the icon holds. Further sizes do no harm, and a failure prints the side
        // that was not found.
        const QList<QSize> iconSizes = window->windowIcon().availableSizes();
        for (int side : {16, 32, 48, 256})
            QVERIFY2(iconSizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
        QVERIFY(!window->isVisible());
    }

    // Places are (left, top); a size of -1 × -1 means the label fits its text.
    void theLabelsAreAsDesigned_data() {
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Look>("look");
        // The row's name doubles as the label's object name, by which the test finds it, so it
        // must match exactly. The braces give left, top, width and height.
        const auto row = [](const char* name, QRect geometry, const char* text, Look look) {
            QTest::newRow(name) << geometry << QString::fromUtf8(text) << look;
        };
        // The version is the project's (project(... VERSION ...)), written nowhere else.
        row("Label14", {90, 264, 187, 16},
            (QByteArray("Pellamor Version ") + PellamorVersion).constData(), Look::Version);
        row("Label1", {31, 296, -1, -1}, "Programmierer:", Look::Heading);
        row("Label7", {151, 296, -1, -1}, "The Pellamor developers", Look::Value);
        row("Label2", {31, 329, -1, -1}, "Homepage:", Look::Heading);
        row("Label8", {151, 329, -1, -1}, "https://pellamor.example/", Look::Link);
        row("Label3", {31, 363, -1, -1}, "Informationen:", Look::Heading);
        row("Label9", {151, 363, -1, -1}, "pellamor@pellamor.example", Look::Value);
        row("Label4", {31, 406, -1, -1}, "Musiker:", Look::Heading);
        row("Label5", {31, 450, -1, -1}, "Greetins to:", Look::Heading);
        row("Label11", {151, 450, -1, -1}, "ccMixter (ccmixter.org)", Look::Link);
        row("Label12", {151, 472, -1, -1}, "iconarchive.com", Look::Value);
        row("Label6", {31, 500, -1, -1}, "Lizenz:", Look::Heading);
        row("Label10", {151, 500, -1, -1}, "MIT License", Look::Link);
    }
    void theLabelsAreAsDesigned() {
        window->show(); // a label takes its text's size when the window is first shown
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(Look, look);
        // Subclasses of QLabel are found too, so clickable labels need no case of their own.
        auto* label = window->findChild<QLabel*>(QLatin1String(QTest::currentDataTag()));
        QVERIFY(label);
        QCOMPARE(label->text(), text);
        QCOMPARE(label->pos(), geometry.topLeft());
        // A negative width selects the size hint: Label1 must be as large as its text needs, while
        // Label14 must be exactly 187 × 16. The left and top of such a rectangle are still valid,
        // so the position check above holds for both kinds.
        QCOMPARE(label->size(), geometry.width() < 0 ? label->sizeHint() : geometry.size());
        // Everything stays inside the window.
        QVERIFY(window->rect().contains(label->geometry()));

        QVERIFY(label->font().bold());
        QCOMPARE(label->font().pixelSize(), 13);
        QCOMPARE(label->font().underline(), look == Look::Version || look == Look::Link);
        QCOMPARE(label->cursor().shape(),
                 look == Look::Link ? Qt::PointingHandCursor : Qt::ArrowCursor);

        // As drawn: the darkest ink is the text's colour.
        const QImage drawn = window->grab(label->geometry()).toImage();
        // Starts from white, the lightest grey, so the first darker pixel replaces it. Smoothed
        // letter edges are blends with the light background and therefore lighter than a full
        // stroke. Pure blue has a grey value of 39, so it wins over its own blends.
        QRgb ink = qRgb(255, 255, 255);
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (qGray(drawn.pixel(x, y)) < qGray(ink))
                    ink = drawn.pixel(x, y);
        QCOMPARE(QColor(ink), look == Look::Link ? QColor(Qt::blue)
                                                 : window->palette().color(QPalette::WindowText));
    }

    // Scaled to fit with its proportions and drawn at the top of its area.
    void thePictureFillsTheTopOfItsArea() {
        // The area is 225 × 241 and the picture 225 square, which leaves rows 225 to 240 as a
        // strip of background below it. The two points tested next, at heights 235 and 240, lie in
        // that strip.
        QCOMPARE(window->Image1->geometry(), QRect(71, 8, 225, 241));
        QCOMPARE(window->Image1->pixmap().size(), QSize(225, 225));
        const QImage shown = window->Image1->grab().toImage();
        const QColor background = window->palette().color(QPalette::Button);
        QCOMPARE(shown.pixelColor(112, 235), background);
        QCOMPARE(shown.pixelColor(0, 240), background);
        QImage reference;
        // The picture is read from the source tree, so PELLAMOR_SOURCE_DIR has to name it when the
        // test is run.
        QVERIFY(reference.load(qEnvironmentVariable("PELLAMOR_SOURCE_DIR") +
                               "/assets/pictures/about.jpg"));
        // Forced to exactly 225 × 225, so the loops below stay inside both images whatever the
        // file's proportions.
        reference = reference.scaled(225, 225, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        qint64 difference = 0;
        for (int y = 0; y < 225; ++y)
            for (int x = 0; x < 225; ++x)
                difference += std::abs(qGray(shown.pixel(x, y)) - qGray(reference.pixel(x, y)));
        // The mean grey difference per pixel, cut to a whole number, may be 3 at most, which
        // allows for small differences in scaling. With 50625 pixels a sum of 202499 still passes
        // and 202500 does not. A failure prints the sum, not the mean.
        QVERIFY2(difference / (225 * 225) <= 3, qPrintable(QString::number(difference)));
    }

    void theCreditsScrollerIsSetAsDesigned() {
        const TACredits* credits = window->ACredits1;
        QCOMPARE(credits->geometry(), QRect(151, 385, 189, 50));
        QCOMPARE(credits->Credits(),
                 QStringList({"Ambergast", "Brisenwerk", "Cobaltgarten", "Drei Laternen",
                              "Glimmerfahrt", "Kesselhaus Kollektiv", "Luftmoos",
                              "Nachtfalter Neun", "Pinselohr", "Quarzkiesel"}));
        QVERIFY(credits->Animate());
        QCOMPARE(credits->Interval(), 50);
        QCOMPARE(credits->Direction(), sdForward);
        QCOMPARE(credits->Smooth(), spTop | spBottom);
        QCOMPARE(credits->SmoothTop(), 25);
        QCOMPARE(credits->SmoothBottom(), 25);
        QCOMPARE(credits->TextOffset(), 1);
        QCOMPARE(credits->TextAlign(), taLeft);
        const QColor face = window->palette().color(QPalette::Button);
        QCOMPARE(credits->Color(), face);
        QCOMPARE(credits->BorderColor(), face);
        // The border is switched on but has the colour of the face, so it does not stand out from
        // the background.
        QVERIFY(credits->ShowBorder());
        QCOMPARE(credits->Font().font.pixelSize(), 11);
        QCOMPARE(credits->Font().color, QColor(Qt::black));
        QCOMPARE(credits->LinkFont().color, QColor(Qt::white));
        QCOMPARE(credits->AnchorFont().color, QColor(Qt::white));
        QVERIFY(credits->BackgroundImage().isNull() && credits->ForegroundImage().isNull());
        QCOMPARE(credits->cursor().shape(), Qt::ArrowCursor);
    }

    void eachLinkOpensExactlyItsAddress_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("Label8") << Home;
        QTest::newRow("Label10") << Licence;
        QTest::newRow("Label11") << MusicArchive;
        QTest::newRow("Label12") << IconSite; // although not drawn as a link
        // An empty address stands for a label that must open nothing when clicked.
        for (const char* plain : {"Label14", "Label1", "Label7", "Label9", "Label6"})
            QTest::newRow(plain) << QString();
    }
    void eachLinkOpensExactlyItsAddress() {
        QFETCH(QString, address);
        auto* label = window->findChild<QLabel*>(QLatin1String(QTest::currentDataTag()));
        QVERIFY(label);
        // Three pixels in from the left at half height, where the text begins. The right click
        // that follows must add nothing, or the list would hold two addresses.
        QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(3, label->height() / 2));
        QTest::mouseClick(label, Qt::RightButton, {}, QPoint(3, label->height() / 2));
        // An empty address has to become an empty list, since a list holding one empty QUrl would
        // not equal it.
        const QList<QUrl> expected = address.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(address)};
        QCOMPARE(opened.urls, expected);
    }
};

// Supplies the QApplication that widgets need. The .moc file is included below because classes
// with Q_OBJECT are defined in this source file.
QTEST_MAIN(AboutWindowTest)
#include "about_window_test.moc"
