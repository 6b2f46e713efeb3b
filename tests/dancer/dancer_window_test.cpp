// The dancer window offscreen: its design, the dance's tick rule, the shape
// that follows each frame, the drag condition, the exit button and the
// stay-on-top switch. What only a real X session shows is in the end-to-end
// test.

#include "Catalogue.h"
#include "FrameShape.h"
#include "MusicState.h"
#include "TCoolTrayIcon.h"
#include "TForm2.h"
#include "TImage.h"
#include "TResources.h"
#include "TStoredBitmap.h"
#include "TempTrackFile.h"

#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <climits>

// Drives one shared Form2 with mouse events and direct calls to Timer1Timer, then compares its
// picture, mask and position with values decoded afresh from the resources. The window is made in
// initTestCase and deleted in exitButtonQuits, and QtTest runs the slots in the order they are
// declared, so exitButtonQuits has to stay last. FrameIndex and the window carry over from test to
// test. Each test therefore sets the frame it needs and puts back what later ones rely on: the
// place, the interval, the hidden button.
Q_DECLARE_METATYPE(Qt::MouseButtons)
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace {

QImage frame(int number) {
    return TStoredBitmap::Decode(Resources::Bitmap(number));
}

// A new FrameShape for each call, so nothing left over from an earlier frame can enter the
// expected region.
QRegion frameShape(int number) {
    return FrameShape().Of(frame(number), QRect(0, 0, 249, 225));
}

// The local position is worked out anew for each event, because the window may have moved under
// the pointer since the last one. After a move by (3, 2), the global point grab + (3, 2) is (120,
// 100) in the widget again. sendEvent returns only when the event has been handled, so the caller
// can check the position at once.
void sendMove(QWidget* target, QPoint global, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers) {
    QMouseEvent move(QEvent::MouseMove, target->mapFromGlobal(global), global, Qt::NoButton,
                     buttons, modifiers);
    QApplication::sendEvent(target, &move);
}

} // namespace

class DancerWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void design();
    void tickRule_data();
    void tickRule();
    void intervalChangeKeepsTheFrame();
    void drag_data();
    void drag();
    void stayOnTopKeepsTheWindowAndItsPlace();
    void exitButtonJoinsTheShapeWhileShown();
    void exitButtonQuits();
};

// The checks before show() must stay before it: the tray hint is still "hello" then and becomes
// the track's title with the first show.
void DancerWindowTest::initTestCase() {
    // The returned pointer is dropped because construction itself leaves the window in Form2.
    new TForm2;
    // Until the first tick the design's still shows: frame 1, and its shape.
    QCOMPARE(Form2->Image1->Picture(), frame(1));
    QCOMPARE(Form2->mask(), frameShape(1));
    QVERIFY(Form2->Timer1->isActive());
    QCOMPARE(Form2->Timer1->interval(), 70);
    // The first track has started; the hint names it from the first show on.
    QVERIFY(CurrentTrack >= 1 && CurrentTrack <= Catalogue::TrackCount);
    QCOMPARE(Form2->CoolTrayIcon1->Hint(), QStringLiteral("hello"));
    Form2->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form2));
    QCOMPARE(Form2->CoolTrayIcon1->Hint(), Catalogue::Title(CurrentTrack));
}

// QtTest calls this before each test and each data row. With the timer left running, a tick during
// event handling would move FrameIndex between a test's own steps.
void DancerWindowTest::init() {
    // The tests step the dance themselves.
    Form2->Timer1->stop();
}

void DancerWindowTest::design() {
    QCOMPARE(Form2->size(), QSize(249, 225));
    QCOMPARE(Form2->minimumSize(), Form2->maximumSize());
    QVERIFY(Form2->isWindow());
    QVERIFY(Form2->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(Form2->windowTitle(), QStringLiteral("Pellamor"));
    QCOMPARE(Form2->font().pixelSize(), 11);
    QCOMPARE(Form2->palette().color(QPalette::Window), QColor(255, 0, 0));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Integer division rounds the centre down: on an 800 × 600 screen the window stands at (275,
    // 187).
    QCOMPARE(Form2->pos(), QPoint(screen.x() + (screen.width() - 249) / 2,
                                  screen.y() + (screen.height() - 225) / 2));
    QCOMPARE(Form2->Image1->geometry(), QRect(0, 0, 249, 225));
    QCOMPARE(Form2->Image2->geometry(), QRect(228, 2, 17, 17));
    // isVisibleTo asks whether the button would show along with its parent, so the answer does not
    // depend on the window being shown.
    QVERIFY(!Form2->Image2->isVisibleTo(Form2));
    // The picture is one pixel smaller each way than the widget holding it. The mask gains only
    // these 16 × 16 pixels, see exitButtonJoinsTheShapeWhileShown.
    QCOMPARE(Form2->Image2->Picture().size(), QSize(16, 16));
}

// A tick first advances FrameIndex, then shows the frame of the new number. Only 1 to 45 have a
// frame; 45 is followed by 1, and outside that range the number counts on while picture and mask
// stay.
void DancerWindowTest::tickRule_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("loadsExpected"); // false: the picture stays as it was
    QTest::newRow("44 ticks from the start: frame 45") << 1 << 44 << 45 << true;
    QTest::newRow("the 45th tick: frame 1 again") << 1 << 45 << 1 << true;
    // The first 45 ticks lead back to 1, the other 22 on to 23.
    QTest::newRow("a full loop and a half") << 1 << 45 + 22 << 23 << true;
    QTest::newRow("from 45: back to 1") << 45 << 1 << 1 << true;
    QTest::newRow("from 0: frame 1") << 0 << 1 << 1 << true;
    QTest::newRow("from 46: counts on, shows nothing") << 46 << 1 << 47 << false;
    QTest::newRow("from 1000: counts on, shows nothing") << 1000 << 3 << 1003 << false;
    // −5 + 4 = −1: the count stays below 0 throughout, so no frame falls due.
    QTest::newRow("from -5: counts on, shows nothing") << -5 << 4 << -1 << false;
    // One more than INT_MAX would overflow a signed int, which is undefined, so the count has to
    // hold. The second tick shows that it keeps holding.
    QTest::newRow("from the largest value: stays") << INT_MAX << 2 << INT_MAX << false;
}

void DancerWindowTest::tickRule() {
    QFETCH(int, start);
    QFETCH(int, ticks);
    QFETCH(int, expected);
    QFETCH(bool, loadsExpected);
    // A known picture beforehand, so that "nothing" is seen to be nothing.
    FrameIndex = 9;
    // Goes from 9 to 10, so frame 10 is the picture that must survive the rows that load nothing.
    Form2->Timer1Timer();
    // A deep copy: a picture rewritten in place would otherwise change the value it is compared
    // with.
    const QImage before = Form2->Image1->Picture().copy();
    const QRegion shapeBefore = Form2->mask();

    FrameIndex = start;
    for (int i = 0; i < ticks; ++i)
        Form2->Timer1Timer();
    QCOMPARE(FrameIndex, expected);
    if (loadsExpected) {
        QCOMPARE(Form2->Image1->Picture(), frame(expected));
        QCOMPARE(Form2->mask(), frameShape(expected));
    } else {
        QCOMPARE(Form2->Image1->Picture(), before);
        QCOMPARE(Form2->mask(), shapeBefore);
    }
}

void DancerWindowTest::intervalChangeKeepsTheFrame() {
    FrameIndex = 30;
    Form2->Timer1->start();
    Form2->Timer1->setInterval(15);
    // Runs the event loop until a real tick arrives, for two seconds at most. Several ticks may
    // pass before the condition is looked at, hence a range of frames in the check below instead
    // of exactly 31.
    QTRY_VERIFY_WITH_TIMEOUT(FrameIndex != 30, 2000);
    Form2->Timer1->stop();
    // The dance goes on from where it was, at the new pace.
    QVERIFY2(FrameIndex > 30 && FrameIndex <= 45, qPrintable(QString::number(FrameIndex)));
    QCOMPARE(Form2->Timer1->interval(), 15);
    QCOMPARE(Form2->Image1->Picture(), frame(FrameIndex));
    // Back to the design's interval, since the next tests use the same window.
    Form2->Timer1->setInterval(70);
}

// The window moves only with the left button alone and no modifier but the keypad's. The columns
// describe the moves; the press in drag() is made with the left button in each row.
void DancerWindowTest::drag_data() {
    QTest::addColumn<Qt::MouseButtons>("buttons");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("moves");
    QTest::newRow("left alone") << Qt::MouseButtons(Qt::LeftButton) << Qt::KeyboardModifiers()
                                << true;
    QTest::newRow("left with a keypad key")
        << Qt::MouseButtons(Qt::LeftButton) << Qt::KeyboardModifiers(Qt::KeypadModifier) << true;
    QTest::newRow("left with Ctrl")
        << Qt::MouseButtons(Qt::LeftButton) << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
    QTest::newRow("left with Shift")
        << Qt::MouseButtons(Qt::LeftButton) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
    QTest::newRow("left with Alt")
        << Qt::MouseButtons(Qt::LeftButton) << Qt::KeyboardModifiers(Qt::AltModifier) << false;
    QTest::newRow("left with Meta")
        << Qt::MouseButtons(Qt::LeftButton) << Qt::KeyboardModifiers(Qt::MetaModifier) << false;
    QTest::newRow("right") << Qt::MouseButtons(Qt::RightButton) << Qt::KeyboardModifiers() << false;
    QTest::newRow("left and right")
        << Qt::MouseButtons(Qt::LeftButton | Qt::RightButton) << Qt::KeyboardModifiers() << false;
    QTest::newRow("no button") << Qt::MouseButtons() << Qt::KeyboardModifiers() << false;
}

// Offscreen there is no window manager: the window follows the pointer itself.
void DancerWindowTest::drag() {
    QFETCH(Qt::MouseButtons, buttons);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, moves);
    const QPoint place = Form2->pos();
    // Taken once, before the window moves, so that all later offsets count from the same spot on
    // the screen.
    const QPoint grab = Form2->Image1->mapToGlobal(QPoint(120, 100));

    QTest::mousePress(Form2->Image1, Qt::LeftButton, modifiers, QPoint(120, 100));
    // The first move already carries the window: the spot pressed stays under the pointer.
    sendMove(Form2->Image1, grab + QPoint(3, 2), buttons, modifiers);
    QCOMPARE(Form2->pos(), moves ? place + QPoint(3, 2) : place);
    sendMove(Form2->Image1, grab + QPoint(40, -30), buttons, modifiers);
    sendMove(Form2->Image1, grab + QPoint(55, 25), buttons, modifiers);
    // Each move counts from the spot pressed, not from the move before: the result is (55, 25),
    // not the sum (98, −3).
    QCOMPARE(Form2->pos(), moves ? place + QPoint(55, 25) : place);

    QTest::mouseRelease(Form2->Image1, Qt::LeftButton, {}, QPoint(120, 100));
    // Once the button is up the window stays where it was left.
    sendMove(Form2->Image1, grab + QPoint(90, 90), Qt::NoButton, Qt::NoModifier);
    QCOMPARE(Form2->pos(), moves ? place + QPoint(55, 25) : place);
    // The next row, and the test after this one, start from the old place.
    Form2->move(place);
}

void DancerWindowTest::stayOnTopKeepsTheWindowAndItsPlace() {
    // Changing a widget's flags with setWindowFlags hides it and may give it a new native window.
    // The same id, place and visibility after each switch show that none of this happened.
    const WId id = Form2->winId();
    const QPoint place = Form2->pos();
    for (const bool on : {true, false, true, false}) {
        Form2->SetStayOnTop(on);
        // The native window and the widget each hold flags of their own, so both are compared with
        // the switch.
        QCOMPARE(bool(Form2->windowHandle()->flags() & Qt::WindowStaysOnTopHint), on);
        QCOMPARE(bool(Form2->windowFlags() & Qt::WindowStaysOnTopHint), on);
        QVERIFY(Form2->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(Form2->winId(), id);
        QCOMPARE(Form2->pos(), place);
        QVERIFY(Form2->isVisible());
    }
}

void DancerWindowTest::exitButtonJoinsTheShapeWhileShown() {
    FrameIndex = 11;
    Form2->Timer1Timer();
    const QRect button(228, 2, 16, 16);
    QCOMPARE(Form2->mask() & button, QRegion()); // the frame is red there

    Form2->SetExitButtonVisible(true);
    QVERIFY(Form2->Image2->isVisible());
    // No tick lies between the switch and this check: showing the button must update the mask at
    // once, and so must hiding it below.
    QCOMPARE(Form2->mask(), frameShape(12) + button);
    // The next frame keeps the button in the shape.
    Form2->Timer1Timer();
    QCOMPARE(Form2->mask(), frameShape(13) + button);

    Form2->SetExitButtonVisible(false);
    QVERIFY(!Form2->Image2->isVisible());
    QCOMPARE(Form2->mask(), frameShape(13));
}

void DancerWindowTest::exitButtonQuits() {
    Form2->SetExitButtonVisible(true);
    // Without this check, the file's absence at the end would prove nothing.
    QVERIFY(TempTrackFile::Exists());
    // Only the left button clicks it.
    QTest::mouseClick(Form2->Image2, Qt::RightButton, {}, QPoint(8, 8));
    QVERIFY(Form2->isVisible());
    QVERIFY(!AllowClose);

    // The whole shutdown happens within the click: the flag, the hidden window and the deleted
    // file are checked with no event loop run in between.
    QTest::mouseClick(Form2->Image2, Qt::LeftButton, {}, QPoint(8, 8));
    QVERIFY(AllowClose);
    QVERIFY(!Form2->isVisible());
    QVERIFY(!TempTrackFile::Exists());
    delete Form2;
}

QTEST_MAIN(DancerWindowTest)
#include "dancer_window_test.moc"
