// The application object's default error report: a failure escaping a handler
// ends up in one message box captioned with the title, and the loop goes on.

#include "TApplication.h"

#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {
// Throws a runtime_error from a zero timer, once from a functor run in the application's context
// and once from a slot wrapped in Handler, and expects one visible message box from either. The
// boxes are found among the top-level widgets, since the test gets no pointer to them. Only
// visible ones count, so a box that is closed but not yet deleted is left out.
QList<QMessageBox*> errorBoxes() {
    QList<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            boxes << box;
    return boxes;
}
} // namespace

class ApplicationTest : public QObject {
    Q_OBJECT
private slots:
    // Runs after each data row, so a box left by one row cannot be counted in the next.
    void cleanup() {
        for (QMessageBox* box : errorBoxes())
            box->close();
        // Deferred deletions normally wait for the event loop; sending them here completes them
        // before the next row starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void aFailingHandlerShowsItsTextCaptionedWithTheTitle_data() {
        QTest::addColumn<bool>("viaEvent");
        QTest::newRow("signal handler") << false;
        QTest::newRow("event handler") << true;
    }
    void aFailingHandlerShowsItsTextCaptionedWithTheTitle() {
        QFETCH(bool, viaEvent);
        bool after = false;
        if (viaEvent) {
            QTimer::singleShot(0, qApp, [] { throw std::runtime_error("Kein MCI-Gerät geöffnet"); });
        } else {
            QTimer timer;
            timer.setSingleShot(true);
            connect(&timer, &QTimer::timeout, Handler([] { throw std::runtime_error("Kein MCI-Gerät geöffnet"); }));
            timer.start(0);
            // The timer lives only in this block, so the wait must happen here: leaving earlier
            // would destroy it before it fires.
            QTRY_COMPARE(errorBoxes().size(), 1);
        }
        // Due after the zero timer, so its firing shows that events are still delivered once the
        // exception has been thrown.
        QTimer::singleShot(10, [&] { after = true; });
        QTRY_VERIFY(after); // the event loop goes on
        const QList<QMessageBox*> boxes = errorBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first()->windowTitle(), QStringLiteral("Pellamor"));
        QCOMPARE(boxes.first()->text(), QStringLiteral("Kein MCI-Gerät geöffnet"));
    }
};

// Written out because QTEST_MAIN would create a plain QApplication, and the error report under
// test belongs to TApplication.
int main(int argc, char** argv) {
    TApplication app(argc, argv);
    ApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "application_test.moc"
