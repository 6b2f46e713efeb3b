// The dancer on a screen of scale factor 2: every pixel of the figure becomes
// a 2 × 2 square of the same colour, nothing is smoothed, and the window is
// still shaped in the figure's own pixels.

#include "FrameShape.h"
#include "TForm2.h"
#include "TImage.h"
#include "TResources.h"
#include "TStoredBitmap.h"
#include "TempTrackFile.h"

#include <QTest>
#include <QTimer>
#include <QWindow>

class DancerScalingTest : public QObject {
    Q_OBJECT

private slots:
    void figureScalesByWholePixels() {
        new TForm2;
        Form2->Timer1->stop();
        Form2->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        QCOMPARE(Form2->windowHandle()->devicePixelRatio(), 2.0);

        FrameIndex = 6;
        Form2->Timer1Timer();
        const QImage frame = TStoredBitmap::Decode(Resources::Bitmap(7));
        const QImage shown = Form2->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), QSize(2 * 249, 2 * 225));
        for (int y = 0; y < 225; ++y)
            for (int x = 0; x < 249; ++x)
                for (const QPoint corner : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)})
                    if (shown.pixel(2 * x + corner.x(), 2 * y + corner.y()) != frame.pixel(x, y))
                        QFAIL(qPrintable(QString("pixel (%1, %2)").arg(x).arg(y)));
        // The shape stays in the window's own units; the window system scales it.
        QCOMPARE(Form2->mask(), FrameShape().Of(frame, QRect(0, 0, 249, 225)));

        delete Form2;
        TempTrackFile::DeleteAll();
    }
};

int main(int argc, char** argv) {
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication application(argc, argv);
    DancerScalingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "dancer_scaling_test.moc"
