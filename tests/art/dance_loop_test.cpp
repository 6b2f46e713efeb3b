#include "art_files.h"

#include <algorithm>
#include <vector>

using namespace art;

// The frames play as one loop, 45 then 1 again: motion is judged over every pair of
// neighbours, the closing pair included.
class DanceLoopTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyStepMovesWithoutAJump();
    void feetStayOnOneGroundLine();

private:
    std::vector<QByteArray> frames_;
};

void DanceLoopTest::initTestCase() {
    for (int n = 1; n <= frameCount; ++n)
        frames_.push_back(frameFile(n));
}

// Changed pixels between neighbours: none may be zero (a stall) and none more than twice
// the median (a limb popping to a new place).
void DanceLoopTest::everyStepMovesWithoutAJump() {
    std::vector<int> changed;
    for (int i = 0; i < frameCount; ++i) {
        const QByteArray& a = frames_[i];
        const QByteArray& b = frames_[(i + 1) % frameCount];
        int count = 0;
        for (int y = 0; y < frameHeight; ++y)
            for (int x = 0; x < frameWidth; ++x)
                count += frameIndexAt(a, x, y) != frameIndexAt(b, x, y);
        changed.push_back(count);
    }
    std::vector<int> sorted = changed;
    std::sort(sorted.begin(), sorted.end());
    const int median = sorted[frameCount / 2];
    qInfo("changed pixels between neighbouring frames: min %d, median %d, max %d", sorted.front(),
          median, sorted.back());
    for (int i = 0; i < frameCount; ++i) {
        const QString pair = QString("frames %1 → %2: %3 pixels changed, median %4")
                                 .arg(i + 1)
                                 .arg((i + 1) % frameCount + 1)
                                 .arg(changed[i])
                                 .arg(median);
        QVERIFY2(changed[i] > 0, qPrintable(pair));
        QVERIFY2(changed[i] <= 2 * median, qPrintable(pair));
    }
}

// At least one foot is always planted, so the figure's lowest row never moves: a frame
// whose figure floats or sinks shows up here.
void DanceLoopTest::feetStayOnOneGroundLine() {
    auto lowestFigureRow = [](const QByteArray& frame) {
        for (int y = frameHeight - 1; y >= 0; --y)
            for (int x = 0; x < frameWidth; ++x)
                if (frameIndexAt(frame, x, y) != red)
                    return y;
        return -1;
    };
    const int ground = lowestFigureRow(frames_[0]);
    QVERIFY(ground > frameHeight * 3 / 4);
    for (int n = 1; n <= frameCount; ++n)
        QVERIFY2(lowestFigureRow(frames_[n - 1]) == ground,
                 qPrintable(QString("frame %1 leaves the ground line %2").arg(n).arg(ground)));
}

QTEST_GUILESS_MAIN(DanceLoopTest)
#include "dance_loop_test.moc"
