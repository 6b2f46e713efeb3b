// The credits scroller: where its text block is after a number of steps, how
// it counts steps from the clock, and how it blends the text into the
// background, checked on its own rendered pixels.

#include "TACredits.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

const QColor Background(239, 239, 239);

// A clock the test moves by hand, in milliseconds.
struct HandClock {
    std::shared_ptr<qint64> now = std::make_shared<qint64>(0);
    TACredits::Clock clock() const {
        return [now = now] { return *now; };
    }
};

QStringList tenLines() {
    QStringList lines;
    for (int i = 1; i <= 10; ++i)
        lines << QStringLiteral("Artist %1").arg(i);
    return lines;
}

QFont smallSans() {
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

// The darkest grey level in row y.
int darkest(const QImage& image, int y) {
    int level = 255;
    for (int x = 0; x < image.width(); ++x)
        level = std::min(level, qGray(image.pixel(x, y)));
    return level;
}

} // namespace

class CreditsTest : public QObject {
    Q_OBJECT

private slots:
    void aPassRunsAcrossTheAreaAndTheNextStartsAgain_data() {
        QTest::addColumn<TScrollDirection>("direction");
        QTest::newRow("forward, downwards") << sdForward;
        QTest::newRow("backward, upwards") << sdBackward;
    }
    void aPassRunsAcrossTheAreaAndTheNextStartsAgain() {
        QFETCH(TScrollDirection, direction);
        TACredits credits;
        credits.resize(189, 50);
        credits.SetFont({smallSans(), Qt::black});
        credits.SetCredits(tenLines());
        credits.SetDirection(direction);
        const int block = 10 * QFontMetrics(smallSans()).lineSpacing();
        QCOMPARE(credits.BlockHeight(), block);

        const int start = direction == sdForward ? -block - 15 : 50 + 15;
        const int last = direction == sdForward ? 49 : -block + 1;
        const int move = direction == sdForward ? 1 : -1;
        qint64 step = 0;
        for (int pass = 0; pass < 2; ++pass) {
            QCOMPARE(credits.BlockTop(step), start);
            // Wholly outside the area where a pass begins.
            QVERIFY(direction == sdForward ? start + block < 0 : start > 50);
            int top = start;
            while (top != last) {
                ++step;
                QCOMPARE(credits.BlockTop(step), top + move);
                top += move;
            }
            ++step;
        }
        QCOMPARE(step, 2 * qint64(50 + block + 15));
    }

    // One step per interval of the clock; a new interval or a pause keeps the
    // step reached.
    void stepsFollowTheClock() {
        HandClock hand;
        TACredits credits;
        credits.SetClock(hand.clock());
        QCOMPARE(credits.Interval(), 50);
        QVERIFY(credits.Animate());
        const struct {
            qint64 ms;
            qint64 steps;
        } readings[] = {{0, 0}, {49, 0}, {50, 1}, {999, 19}, {1000, 20}};
        for (const auto& reading : readings) {
            *hand.now = reading.ms;
            QCOMPARE(credits.Steps(), reading.steps);
        }
        credits.SetInterval(100);
        QCOMPARE(credits.Steps(), 20);
        *hand.now = 1150;
        QCOMPARE(credits.Steps(), 21);
        credits.SetAnimate(false);
        *hand.now = 5000;
        QCOMPARE(credits.Steps(), 21);
        credits.SetAnimate(true);
        *hand.now = 5100;
        QCOMPARE(credits.Steps(), 22);
    }

    // Drawn with and without the blends at the same place: inside a blend a
    // row is partway between the text and the background (wholly background
    // at the edge), past it the same.
    void theTextIsBlendedIntoTheBackgroundAtBothEdges() {
        HandClock hand;
        TACredits credits;
        credits.resize(189, 200);
        credits.SetClock(hand.clock());
        credits.SetFont({smallSans(), Qt::black});
        credits.SetColor(Background);
        credits.SetBorderColor(Background);
        credits.SetSmoothTop(25);
        credits.SetSmoothBottom(25);
        credits.SetCredits(QStringList(40, QStringLiteral("HHHHHHHHHHHHHHHHHHHHHHHH")));
        // A block top of -100: the lines cover the whole area.
        const qint64 steps = credits.BlockHeight() + 15 - 100;
        *hand.now = steps * credits.Interval();
        QCOMPARE(credits.BlockTop(), -100);

        const QImage sharp = credits.grab().toImage();
        credits.SetSmooth(spTop | spBottom);
        const QImage blended = credits.grab().toImage();

        int inkRowsInBlends = 0;
        for (int y = 1; y < 199; ++y) {
            const bool inTop = y<1 + 25, inBottom = y> 198 - 25;
            if (!inTop && !inBottom) {
                QVERIFY2(blended.copy(0, y, 189, 1) == sharp.copy(0, y, 189, 1),
                         qPrintable(QString("row %1 past the blends differs").arg(y)));
                continue;
            }
            // Row r of a blend n deep lies under the background at (n - r) / n.
            const int r = inTop ? y - 1 : 198 - y;
            const double cover = (25.0 - r) / 25.0;
            const int ink = darkest(sharp, y), back = qGray(Background.rgb());
            if (ink > 100)
                continue;
            ++inkRowsInBlends;
            const double expected = ink + cover * (back - ink);
            QVERIFY2(std::abs(darkest(blended, y) - expected) <= 3 && darkest(blended, y) > ink &&
                         darkest(blended, y) < back,
                     qPrintable(QString("row %1: %2 sharp, %3 blended, %4 expected")
                                    .arg(y)
                                    .arg(ink)
                                    .arg(darkest(blended, y))
                                    .arg(expected)));
        }
        QVERIFY(inkRowsInBlends >= 20);
    }

    void theBorderIsDrawnInItsColourWhenShown_data() {
        QTest::addColumn<bool>("shown");
        QTest::newRow("shown") << true;
        QTest::newRow("hidden") << false;
    }
    void theBorderIsDrawnInItsColourWhenShown() {
        QFETCH(bool, shown);
        TACredits credits;
        credits.resize(60, 40);
        credits.SetColor(Background);
        credits.SetBorderColor(Qt::red);
        credits.SetShowBorder(shown);
        const QImage image = credits.grab().toImage();
        const QColor expected = shown ? QColor(Qt::red) : Background;
        for (QPoint edge : {QPoint(0, 0), QPoint(59, 20), QPoint(30, 39), QPoint(0, 39)})
            QCOMPARE(image.pixelColor(edge), expected);
        QCOMPARE(image.pixelColor(1, 1), Background);
    }

    // The pass goes on by the clock while the scroller is hidden, with no
    // timer running, and the scroller reappears where the pass has got to.
    void theHiddenScrollerKeepsItsPlaceInThePass() {
        TACredits credits;
        credits.resize(189, 50);
        credits.SetCredits(tenLines());
        auto* timer = credits.findChild<QTimer*>();
        QVERIFY(timer);
        credits.show();
        QVERIFY(QTest::qWaitForWindowExposed(&credits));
        QVERIFY(timer->isActive());

        credits.hide();
        QVERIFY(!timer->isActive());
        QElapsedTimer hidden;
        hidden.start();
        const qint64 before = credits.Steps();
        QTest::qWait(400);
        const qint64 moved = credits.Steps() - before;
        const qint64 expected = hidden.elapsed() / 50;
        QVERIFY2(moved >= 7 && std::abs(moved - expected) <= 1,
                 qPrintable(QString("%1 steps in %2 ms").arg(moved).arg(hidden.elapsed())));

        credits.show();
        QVERIFY(timer->isActive());
    }
};

QTEST_MAIN(CreditsTest)
#include "credits_test.moc"
