// The tray icon's hint, icon and click. Offscreen there is no tray host, so
// the XEmbed icon's widget is played by a widget of the same class name: the
// mouse events reach it through Qt's real event delivery.

#include "TCoolTrayIcon.h"

#include <QApplication>
#include <QIcon>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

class QSystemTrayIconSys : public QWidget {
    Q_OBJECT
};

class TrayIconTest : public QObject {
    Q_OBJECT
private slots:
    void hintIsCutTo127Characters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("short") << "hello"
                               << "hello";
        QTest::newRow("127") << QString(127, 'a') << QString(127, 'a');
        QTest::newRow("128") << QString(127, 'a') + "b" << QString(127, 'a');
        // 126 letters plus two make 128 UTF-16 units, so only the b goes. A limit counted in UTF-8
        // bytes would cut through the Ü, which takes two.
        QTest::newRow("umlauts count as one")
            << QString(126, 'a') + "Üb" << QString(126, 'a') + "Ü";
        QTest::newRow("empty") << ""
                               << "";
    }
    void hintIsCutTo127Characters() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        TCoolTrayIcon icon;
        icon.SetHint(text);
        QCOMPARE(icon.Hint(), expected);
    }

    void applicationIconHasEverySize() {
        // Sizes beyond those listed don't fail the test; a missing one is named in the failure
        // message.
        const QList<QSize> sizes = TCoolTrayIcon::ApplicationIcon().availableSizes();
        for (int side : {16, 22, 24, 32, 48, 64, 128, 256})
            QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
    }

    void oneClickForEachLeftClick_data() {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<int>("clicks");
        QTest::newRow("click") << "click" << 1;
        QTest::newRow("double click") << "double" << 1;
        QTest::newRow("two slow clicks") << "twice" << 2;
        QTest::newRow("right button") << "right" << 0;
        QTest::newRow("press only") << "press" << 0;
        QTest::newRow("released outside") << "outside" << 0;
    }
    void oneClickForEachLeftClick() {
        QFETCH(QString, gesture);
        QFETCH(int, clicks);
        TCoolTrayIcon icon;
        // The icon is never handed this widget, so a counted click shows it found the events by
        // itself.
        QSystemTrayIconSys widget;
        widget.resize(22, 22);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        // The spy counts only from its construction, so it has to exist before the gesture starts.
        QSignalSpy spy(&icon, &TCoolTrayIcon::Click);
        const QPoint centre(11, 11);

        if (gesture == "click") {
            QTest::mouseClick(&widget, Qt::LeftButton, {}, centre);
        } else if (gesture == "double") {
            // As X delivers it: the second press comes as a double click, then its release.
            QTest::mouseClick(&widget, Qt::LeftButton, {}, centre);
            QTest::mouseDClick(&widget, Qt::LeftButton, {}, centre);
            QTest::mouseRelease(&widget, Qt::LeftButton, {}, centre);
        } else if (gesture == "twice") {
            QTest::mouseClick(&widget, Qt::LeftButton, {}, centre);
            // The 1000 ms delay outlasts Qt's default double-click interval of 400 ms, keeping the
            // clicks separate.
            QTest::mouseClick(&widget, Qt::LeftButton, {}, centre, 1000);
        } else if (gesture == "right") {
            QTest::mouseClick(&widget, Qt::RightButton, {}, centre);
        } else if (gesture == "press") {
            QTest::mousePress(&widget, Qt::LeftButton, {}, centre);
        } else if (gesture == "outside") {
            QTest::mousePress(&widget, Qt::LeftButton, {}, centre);
            // The widget is 22 wide, so x = 40 is past its right edge.
            QTest::mouseRelease(&widget, Qt::LeftButton, {}, QPoint(40, 11));
        }
        QCOMPARE(spy.count(), clicks);
    }
};

QTEST_MAIN(TrayIconTest)
#include "tray_icon_test.moc"
