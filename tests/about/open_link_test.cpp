// Which addresses a link may open: https pages and mailto addresses; anything
// else is refused with an error naming it and never reaches the URL opener.

#include "OpenLink.h"

#include <QDesktopServices>
#include <QTest>
#include <stdexcept>

namespace {

// Receives what OpenLink hands to QDesktopServices, in order, so a test can tell one opening from
// none or two.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

// Refused schemes are listed as well: if one slipped through, it would be recorded here and fail
// the test instead of starting a program.
const char* const Schemes[] = {"https", "http", "mailto", "file", "javascript", "ftp", "ssh"};

} // namespace

class OpenLinkTest : public QObject {
    Q_OBJECT
    OpenedUrls opened;

private slots:
    void initTestCase() {
        for (const char* scheme : Schemes)
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &opened, "open");
    }
    // Goes through the same list as the setup, so no handler is left pointing at a destroyed
    // member.
    void cleanupTestCase() {
        for (const char* scheme : Schemes)
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    // The refusal test expects an empty list, so addresses from earlier rows must be gone.
    void init() { opened.urls.clear(); }

    void webAndMailAddressesAreOpened_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("home page") << "https://pellamor.example/";
        QTest::newRow("page with path and query") << "https://opensource.org/license/mit/?x=1";
        QTest::newRow("mail") << "mailto:pellamor@pellamor.example";
    }
    void webAndMailAddressesAreOpened() {
        QFETCH(QString, address);
        OpenLink(address);
        // The list must hold the address once and unchanged, path and query included.
        QCOMPARE(opened.urls, QList<QUrl>{QUrl(address)});
    }

    void everythingElseIsRefused_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("error");
        const QString notAllowed = QStringLiteral("nur https- und mailto-Adressen sind erlaubt");
        // Nothing at all has a message of its own, as there is no address to name.
        QTest::newRow("nothing") << ""
                                 << "keine Adresse angegeben";
        QTest::newRow("plain http") << "http://pellamor.example/" << notAllowed;
        QTest::newRow("a file") << "file:///etc/passwd" << notAllowed;
        QTest::newRow("script") << "javascript:alert(1)" << notAllowed;
        QTest::newRow("ftp") << "ftp://ftp.example/" << notAllowed;
        QTest::newRow("ssh") << "ssh://host.example/" << notAllowed;
        // Here the scheme is allowed but the host is empty, and in the next row the mail address
        // is. Checking the scheme alone would let both through.
        QTest::newRow("https without host") << "https:///etc/passwd" << notAllowed;
        QTest::newRow("mailto without address") << "mailto:" << notAllowed;
        // Without a scheme this is a relative address; it is refused and not completed to https.
        QTest::newRow("no scheme") << "pellamor.example" << notAllowed;
        QTest::newRow("a command") << "; xterm -e sh" << notAllowed;
        QTest::newRow("a local path") << "/usr/bin/xterm" << notAllowed;
    }
    void everythingElseIsRefused() {
        QFETCH(QString, address);
        QFETCH(QString, error);
        try {
            OpenLink(address);
            QFAIL("the address was accepted");
        } catch (const std::runtime_error& refused) {
            const QString text = QString::fromStdString(refused.what());
            QVERIFY2(text.contains(error), qPrintable(text));
            // Every string contains the empty one, so this check would prove nothing for the first
            // row.
            if (!address.isEmpty())
                QVERIFY2(text.contains(address), qPrintable(text));
        }
        // Reached after the catch, to show that nothing was opened before the error was thrown.
        QVERIFY(opened.urls.isEmpty());
    }
};

QTEST_MAIN(OpenLinkTest)
#include "open_link_test.moc"
