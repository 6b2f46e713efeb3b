// Bringing a window forward where the platform answers at once (offscreen, the
// Qt path): a minimised window comes back and becomes the active window. The
// X11 path, through a real window manager, is checked end to end.

#include "WindowActivation.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

class WindowActivationTest : public QObject {
    Q_OBJECT
private slots:
    void windowBecomesActive_data() {
        QTest::addColumn<bool>("minimised");
        QTest::newRow("behind another window") << false;
        QTest::newRow("minimised") << true;
    }
    void windowBecomesActive() {
        QFETCH(bool, minimised);
        QWidget target;
        QWidget other;
        target.show();
        other.show();
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
        if (minimised) {
            target.showMinimized();
            QVERIFY(target.isMinimized());
        }

        QVERIFY(BringWindowForward(target));
        QVERIFY(!target.isMinimized());
        QVERIFY(target.isActiveWindow());
        QVERIFY(!other.isActiveWindow());
    }

    void anActiveWindowStaysActive() {
        QWidget target;
        target.show();
        target.activateWindow();
        QTRY_VERIFY(target.isActiveWindow());
        QVERIFY(BringWindowForward(target));
        QVERIFY(target.isActiveWindow());
    }
};

QTEST_MAIN(WindowActivationTest)
#include "window_activation_test.moc"
