// The settings window offscreen: its design as a table, the tab order, and
// what each control does to the real dancer window, its media device and the
// shared state; the track list's double-click and Enter, and the show handler
// with and without a started track.

#include "Catalogue.h"
#include "MusicState.h"
#include "PlayTrack.h"
#include "TCoolTrayIcon.h"
#include "TForm2.h"
#include "TImage.h"
#include "TMediaPlayer.h"
#include "TempTrackFile.h"
#include "TrayMenu.h"
#include "uSettings.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

// Fills table cells that have no meaning for a widget. Ranges are compared with it literally,
// while the checked column is skipped when it holds this value.
constexpr int NotApplicable = -1;

// Looks at top-level widgets because a message box is a window of its own. Hidden ones are left
// out, as a closed box may exist for a while longer. The pointers are borrowed, not owned.
QList<QMessageBox*> errorBoxes() {
    QList<QMessageBox*> boxes;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
            boxes << box;
    return boxes;
}

// Walks a list collected beforehand, so closing a box cannot disturb the loop.
void closeErrorBoxes() {
    for (QMessageBox* box : errorBoxes())
        box->close();
}

QString textOf(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* frame = qobject_cast<QGroupBox*>(widget))
        return frame->title();
    // A null string compares equal to "", which is what the table holds for lists, sliders and
    // progress bars.
    return {};
}

// Minimum, maximum, position and tick interval of sliders and progress bars.
QList<int> rangeOf(QWidget* widget) {
    if (auto* slider = qobject_cast<QSlider*>(widget))
        return {slider->minimum(), slider->maximum(), slider->value(), slider->tickInterval()};
    if (auto* bar = qobject_cast<QProgressBar*>(widget))
        return {bar->minimum(), bar->maximum(), bar->value(), NotApplicable};
    return {NotApplicable, NotApplicable, NotApplicable, NotApplicable};
}

// Gives 0 or 1 for a checkable button. A group box is no QAbstractButton and so counts as not
// applicable.
int checkedOf(QWidget* widget) {
    auto* button = qobject_cast<QAbstractButton*>(widget);
    return button && button->isCheckable() ? int(button->isChecked()) : NotApplicable;
}

// Reads the global at each call, so it can be used only between initTestCase and cleanupTestCase.
TMediaPlayer& player() {
    return *Form2->MediaPlayer1;
}

// Offscreen, a window shown again is the focus window without being the active
// one: going through another window makes it active for the keyboard.
bool activate(QWidget* window) {
    Form2->activateWindow();
    if (!QTest::qWaitForWindowActive(Form2))
        return false;
    window->activateWindow();
    // Both conditions are needed: waiting on the window alone could pass while QApplication still
    // names another active window.
    return QTest::qWaitForWindowActive(window) && QApplication::activeWindow() == window;
}

void doubleClickRow(int row) {
    QListWidget* list = Form1->ListBox1;
    // visualItemRect is in viewport coordinates, and a row scrolled out of view would lie outside
    // the area that can be clicked. Hence the scrolling comes first, and the click goes to the
    // viewport rather than the list.
    list->scrollToItem(list->item(row));
    const QPoint centre = list->visualItemRect(list->item(row)).center();
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
}

} // namespace

// One dancer window and one settings window serve all the tests, so slider positions, play mode,
// volume and current track carry over from one test to the next. Qt Test runs the slots in the
// order they are declared, which the start value test relies on. A new test should set the values
// it needs and leave speed 70, volume 1000 and both boxes unchecked.
class SettingsWindowTest : public QObject {
    Q_OBJECT

private slots:
    // The new windows are not stored here; the code goes on through the globals Form2 and Form1,
    // which their constructors set. The dancer comes first because the settings act on its timer,
    // player and exit button.
    void initTestCase() {
        new TForm2;
        SetUpTrayMenu(*Form2);
        new TForm1;
        Form2->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
    }
    // Each test and each data row begins with a newly shown window, so the show handler has run
    // before the test body starts.
    void init() {
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
    }
    // Closing leftover boxes keeps an error in one test from being counted in the next.
    void cleanup() {
        Form1->hide();
        closeErrorBoxes();
    }
    // Takes the windows down in the reverse order of their making, then removes the track file
    // that playing may have left.
    void cleanupTestCase() {
        delete Form1;
        delete Form2;
        TempTrackFile::DeleteAll();
    }

    // Runs first: the start values, before any test has touched a control.
    void startsAsDesigned() {
        QCOMPARE(Form1->windowTitle(), QStringLiteral("Einstellungen"));
        QCOMPARE(Form1->size(), QSize(407, 491));
        // Equal minimum and maximum sizes mean that the user cannot resize the window.
        QCOMPARE(Form1->minimumSize(), Form1->maximumSize());
        QCOMPARE(Form1->pos(), QPoint(455, 167));
        const Qt::WindowFlags flags = Form1->windowFlags();
        // The type bits are compared as a whole, since Qt::Dialog and other types contain the
        // Qt::Window bit as well.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Window);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        // With this hint Qt drops its default title bar set, so only the buttons asked for appear:
        // close, but neither minimise nor maximise.
        QVERIFY(flags & Qt::CustomizeWindowHint);
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(Form1->palette().color(QPalette::Window),
                 Form1->palette().color(QPalette::Button));
        QCOMPARE(Form1->font().pixelSize(), 11);
        QCOMPARE(Form1->font().styleHint(), QFont::SansSerif);
        QVERIFY(!Form1->windowIcon().isNull());
        QCOMPARE(Form1->Label1->font().pixelSize(), 37);
        QVERIFY(Form1->Label1->font().bold());

        // "Zufällig" shows what happens: a random track follows.
        QVERIFY(Form1->RadioButton2->isChecked());
        QCOMPARE(PlayMode, ModeRandom);
        QCOMPARE(Form2->Timer1->interval(), 70);
        QCOMPARE(player().Volume(), 1000);
        // isVisibleTo asks whether the button itself is hidden, whatever the state of the window
        // around it.
        QVERIFY(!Form2->Image2->isVisibleTo(Form2));
    }

    // Each row's name doubles as the objectName by which components() finds the widget, so
    // renaming a row breaks the lookup.
    void components_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QRect>("geometry"); // an empty size: as large as its text
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("range"); // minimum, maximum, position, tick interval
        QTest::addColumn<int>("checked");
        const QList<int> none = {NotApplicable, NotApplicable, NotApplicable, NotApplicable};
        const int na = NotApplicable;
        // clang-format off
        QTest::newRow("Label1")       << "QLabel"       << QRect(77, 8, 253, 45)    << "Einstellungen"      << none << na;
        // The zero size makes the rectangle empty, which tells components() to compare with the
        // size hint instead.
        QTest::newRow("Label2")       << "QLabel"       << QRect(48, 59, 0, 0)      << "Aktueller Song: "   << none << na;
        QTest::newRow("ListBox1")     << "TListBox"     << QRect(130, 59, 200, 110) << ""                   << none << na;
        QTest::newRow("RadioGroup1")  << "QGroupBox"    << QRect(48, 184, 282, 97)  << "Songs abspielen in" << none << na;
        // Positions count from the window, not from the frame: 64, 200 lies inside RadioGroup1,
        // which starts at 48, 184.
        QTest::newRow("RadioButton1") << "QRadioButton" << QRect(64, 200, 113, 17)  << "Dauerschleife"      << none << 0;
        QTest::newRow("RadioButton2") << "QRadioButton" << QRect(64, 223, 113, 17)  << "Zufällig"           << none << 1;
        QTest::newRow("RadioButton3") << "QRadioButton" << QRect(64, 246, 113, 17)  << "Nach der Reihe"     << none << 0;
        QTest::newRow("Label3")       << "QLabel"       << QRect(48, 290, 0, 0)     << "Tanzgeschwindigkeit" << none << na;
        // A progress bar has no tick interval, so the fourth value is the one rangeOf fills in.
        // The other three match TrackBar1 below.
        QTest::newRow("ProgressBar1") << "QProgressBar" << QRect(158, 287, 166, 17) << ""    << QList<int>{10, 140, 70, na}     << na;
        QTest::newRow("TrackBar1")    << "QSlider"      << QRect(152, 309, 178, 28) << ""    << QList<int>{10, 140, 70, 1}      << na;
        QTest::newRow("Label4")       << "QLabel"       << QRect(95, 356, 0, 0)     << "Lautstärke"         << none << na;
        QTest::newRow("ProgressBar2") << "QProgressBar" << QRect(158, 352, 166, 17) << ""    << QList<int>{0, 1000, 1000, na}   << na;
        QTest::newRow("TrackBar2")    << "QSlider"      << QRect(152, 375, 178, 28) << ""    << QList<int>{0, 1000, 1000, 40}   << na;
        QTest::newRow("CheckBox1")    << "QCheckBox"    << QRect(50, 424, 281, 17)  << "Show Exit-Button"   << none << 0;
        QTest::newRow("CheckBox2")    << "QCheckBox"    << QRect(49, 456, 281, 17)  << "Always OnTop"       << none << 0;
        // clang-format on
    }
    void components() {
        QFETCH(QString, kind);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(QList<int>, range);
        QFETCH(int, checked);
        auto* widget = Form1->findChild<QWidget*>(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(widget);
        // Every component lies on the window itself, the radio buttons too.
        QCOMPARE(widget->parentWidget(), Form1);
        // The meta-object names the most derived class, so this tells the program's own TListBox
        // from a plain QListWidget.
        QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), kind);
        QCOMPARE(widget->pos(), geometry.topLeft());
        if (geometry.isEmpty())
            QCOMPARE(widget->size(), widget->sizeHint());
        else
            QCOMPARE(widget->size(), geometry.size());
        QCOMPARE(textOf(widget), text);
        QCOMPARE(rangeOf(widget), range);
        if (checked != NotApplicable)
            QCOMPARE(checkedOf(widget), checked);
        if (auto* slider = qobject_cast<QSlider*>(widget))
            QCOMPARE(slider->tickPosition(), QSlider::TicksBelow);
        // The frame is drawn beneath the radio buttons it surrounds.
        if (kind == QLatin1String("QRadioButton"))
            QVERIFY(Form1->children().indexOf(widget) >
                    Form1->children().indexOf(Form1->RadioGroup1));
    }

    // The sans font standing in for Tahoma may be wider; no text runs past its
    // designed room into its neighbour, and none loses its height.
    void labelsFitTheirRoom_data() {
        // The x coordinate where the text must end: the label's own right edge for Label1, 77 +
        // 253 = 330, and the left edge of the neighbouring widget for the others.
        QTest::addColumn<int>("reachesTo");
        QTest::addColumn<int>("pixelSize");
        QTest::newRow("Label1") << 77 + 253 << 37;
        QTest::newRow("Label2") << 130 << 11; // ListBox1
        QTest::newRow("Label3") << 158 << 11; // ProgressBar1
        QTest::newRow("Label4") << 158 << 11; // ProgressBar2
    }
    void labelsFitTheirRoom() {
        QFETCH(int, reachesTo);
        QFETCH(int, pixelSize);
        auto* label = Form1->findChild<QLabel*>(QString::fromLatin1(QTest::currentDataTag()));
        // Measures the text and not the widget, whose size would hide an overrun. Label2 starts at
        // 48 and may reach 130, so its text has 82 pixels.
        const int textEnd =
            label->x() + QFontMetrics(label->font()).horizontalAdvance(label->text());
        QVERIFY2(textEnd <= reachesTo, qPrintable(QString::number(textEnd)));
        QCOMPARE(label->font().pixelSize(), pixelSize);
    }

    void trackListHoldsTheTitlesInRowsOf13Pixels() {
        QListWidget* list = Form1->ListBox1;
        const QStringList titles = Catalogue::Titles();
        // A mismatch ends the test here, which keeps titles[row] below within range.
        QCOMPARE(list->count(), titles.size());
        for (int row = 0; row < list->count(); ++row)
            QCOMPARE(list->item(row)->text(), titles[row]);
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
        // Eight whole rows show: no horizontal scroll bar takes their room.
        QCOMPARE(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // Integer division: 8 rows of 13 need 104 pixels, and a viewport of up to 116 would still
        // count as eight.
        QCOMPARE(list->viewport()->height() / 13, 8);
        QCOMPARE(list->visualItemRect(list->item(0)).height(), 13);
        // The distance between row tops also catches spacing between rows, which the height of a
        // single row would not show.
        QCOMPARE(list->visualItemRect(list->item(1)).top() -
                     list->visualItemRect(list->item(0)).top(),
                 13);
    }

    void tabOrderIsTheDesigns() {
        const QStringList design = {"ListBox1",     "RadioGroup1", "RadioButton1", "RadioButton2",
                                    "RadioButton3", "TrackBar1",   "ProgressBar1", "CheckBox1",
                                    "CheckBox2",    "TrackBar2",   "ProgressBar2"};
        // The frame and the progress bars take no focus: Tab passes over them.
        QStringList takesFocus;
        for (const QString& name : design)
            if (Form1->findChild<QWidget*>(name)->focusPolicy() != Qt::NoFocus)
                takesFocus << name;
        // Checked separately from the chain, so a widget that wrongly gains or loses focus is told
        // apart from one in the wrong place.
        QCOMPARE(takesFocus,
                 QStringList({"ListBox1", "RadioButton1", "RadioButton2", "RadioButton3",
                              "TrackBar1", "CheckBox1", "CheckBox2", "TrackBar2"}));
        QStringList chain;
        QWidget* widget = Form1->ListBox1;
        // The focus chain is a ring, so the walk ends on its return to ListBox1. It also passes
        // inner widgets of the controls, which the name filter drops.
        do {
            if (design.contains(widget->objectName()) && widget->focusPolicy() != Qt::NoFocus)
                chain << widget->objectName();
            widget = widget->nextInFocusChain();
        } while (widget != Form1->ListBox1);
        QCOMPARE(chain, takesFocus);
    }

    void tabVisitsTheControlsThatTakeTheKeyboard() {
        QVERIFY(activate(Form1));
        Form1->ListBox1->setFocus();
        QStringList visited;
        // The three radio buttons form one stop, entered at the checked one, which has to be
        // RadioButton2 here. That makes six stops, so the seventh and eighth entries show Tab
        // wrapping round to the list.
        for (int i = 0; i < 8; ++i) {
            QVERIFY(QApplication::focusWidget());
            visited << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        const QStringList expected = {"ListBox1",  "RadioButton2", "TrackBar1", "CheckBox1",
                                      "CheckBox2", "TrackBar2",    "ListBox1",  "RadioButton2"};
        QCOMPARE(visited, expected);
    }

    void radioButtonsSetThePlayOrder_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("mode");
        QTest::newRow("Dauerschleife") << "RadioButton1" << ModeRepeat;
        QTest::newRow("Nach der Reihe") << "RadioButton3" << ModeInOrder;
        // Comes last so that the random order is set again for later tests. In this sequence each
        // row also clicks a button that was not yet checked.
        QTest::newRow("Zufällig") << "RadioButton2" << ModeRandom;
    }
    void radioButtonsSetThePlayOrder() {
        QFETCH(QString, button);
        QFETCH(QString, mode);
        auto* radio = Form1->findChild<QRadioButton*>(button);
        QTest::mouseClick(radio, Qt::LeftButton);
        QCOMPARE(PlayMode, mode);
        // One group: exactly the clicked one is checked.
        int checked = 0;
        // Adds up the three states as 0 or 1, so a sum of 1 rules out both none and several.
        for (QRadioButton* each : {Form1->RadioButton1, Form1->RadioButton2, Form1->RadioButton3})
            checked += each->isChecked();
        QCOMPARE(checked, 1);
        QVERIFY(radio->isChecked());
    }

    void arrowKeysMoveThroughThePlayOrders() {
        QVERIFY(activate(Form1));
        Form1->RadioButton1->click();
        Form1->RadioButton1->setFocus();
        // In an exclusive group an arrow key moves the focus and checks the button it reaches, so
        // the play order changes without Space or a click.
        QTest::keyClick(Form1->RadioButton1, Qt::Key_Down);
        QVERIFY(Form1->RadioButton2->isChecked());
        QCOMPARE(PlayMode, ModeRandom);
        QTest::keyClick(Form1->RadioButton2, Qt::Key_Down);
        QCOMPARE(PlayMode, ModeInOrder);
    }

    void speedSliderSetsTheDanceInterval_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("interval");
        QTest::newRow("slowest") << 140 << 140;
        QTest::newRow("fastest") << 10 << 10;
        // The slider clamps to its range of 10 to 140, so 500 arrives as 140 and 0 in the next row
        // as 10.
        QTest::newRow("beyond the slowest") << 500 << 140;
        QTest::newRow("beyond the fastest") << 0 << 10;
        // Puts the speed back to the start value for the tests that follow.
        QTest::newRow("start value") << 70 << 70;
    }
    void speedSliderSetsTheDanceInterval() {
        QFETCH(int, position);
        QFETCH(int, interval);
        Form1->TrackBar1->setValue(position);
        QCOMPARE(Form1->ProgressBar1->value(), interval);
        QCOMPARE(Form2->Timer1->interval(), interval);
        // A new interval must not stop the dance: the timer has to be running still.
        QVERIFY(Form2->Timer1->isActive());
    }

    void arrowKeysMoveTheSliders() {
        Form1->TrackBar1->setValue(70);
        QTest::keyClick(Form1->TrackBar1, Qt::Key_Right);
        QCOMPARE(Form2->Timer1->interval(), 71);
        QCOMPARE(Form1->ProgressBar1->value(), 71);
        // Two steps back from 71 pass the starting point and end at 69, so the keys are seen to
        // work on both sides of 70.
        QTest::keyClick(Form1->TrackBar1, Qt::Key_Left);
        QTest::keyClick(Form1->TrackBar1, Qt::Key_Left);
        QCOMPARE(Form2->Timer1->interval(), 69);

        Form1->TrackBar2->setValue(1000);
        // One key press moves the volume by 1, to 999, although the ticks are 40 apart.
        QTest::keyClick(Form1->TrackBar2, Qt::Key_Left);
        QCOMPARE(player().Volume(), 999);
        QCOMPARE(Form1->ProgressBar2->value(), 999);
        QTest::keyClick(Form1->TrackBar2, Qt::Key_Home);
        QCOMPARE(player().Volume(), 0);
        // Also leaves the volume at 1000 for later tests.
        QTest::keyClick(Form1->TrackBar2, Qt::Key_End);
        QCOMPARE(player().Volume(), 1000);
        Form1->TrackBar1->setValue(70);
    }

    void volumeSliderSetsTheVolumeOfThisAndLaterTracks_data() {
        QTest::addColumn<int>("volume");
        QTest::newRow("silent") << 0;
        QTest::newRow("half") << 500;
        QTest::newRow("full") << 1000;
    }
    void volumeSliderSetsTheVolumeOfThisAndLaterTracks() {
        QFETCH(int, volume);
        PlayTrack(QStringLiteral("Top4"));
        // A slider emits valueChanged only when its value differs. For 1000 it goes to 0 first,
        // for 0 and 500 to 1000, so the second call is sure to reach the handler.
        Form1->TrackBar2->setValue(volume == 1000 ? 0 : 1000); // make the next a change
        Form1->TrackBar2->setValue(volume);
        QCOMPARE(Form1->ProgressBar2->value(), volume);
        QCOMPARE(player().Volume(), volume);
        PlayTrack(QStringLiteral("Top5"));
        // The second track is started without touching the slider, so the volume has to be carried
        // over to it.
        QCOMPARE(player().Volume(), volume);
        QCOMPARE(Form1->TrackBar2->value(), volume);
    }

    void showExitButtonShowsAndHidesTheDancersButton() {
        Form1->CheckBox1->click();
        QVERIFY(Form2->Image2->isVisibleTo(Form2));
        QCOMPARE(Form2->Image2->geometry(), QRect(228, 2, 17, 17));
        // The dancer window is shaped by a mask, and anything outside that is neither drawn nor
        // clickable. The point is the middle of the button: 228 + 8 and 2 + 8.
        QVERIFY(Form2->mask().contains(QPoint(236, 10)));
        Form1->CheckBox1->click();
        QVERIFY(!Form2->Image2->isVisibleTo(Form2));
    }

    void alwaysOnTopSwitchesTheDancersStyle() {
        const WId dancer = Form2->winId();
        Form1->CheckBox2->click();
        // Checks the native window as well as the widget, because the two keep their flags
        // separately and only the native ones reach the window system.
        QVERIFY(Form2->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
        QVERIFY(Form2->windowFlags() & Qt::WindowStaysOnTopHint);
        // The same id shows that the native window was kept and not made anew for the changed
        // style.
        QCOMPARE(Form2->winId(), dancer);
        Form1->CheckBox2->click();
        QVERIFY(!(Form2->windowHandle()->flags() & Qt::WindowStaysOnTopHint));
        QVERIFY(!(Form2->windowFlags() & Qt::WindowStaysOnTopHint));
    }

    void theListFollowsPlayTrack() {
        PlayTrack(QStringLiteral("Top7"));
        // Rows count from 0 and tracks from 1, so Top7 is row 6 and Top39 is row 38.
        QCOMPARE(Form1->ListBox1->currentRow(), 6);
        QCOMPARE(Form1->ListBox1->selectedItems(), {Form1->ListBox1->item(6)});
        PlayTrack(QStringLiteral("Top39"));
        QCOMPARE(Form1->ListBox1->selectedItems(), {Form1->ListBox1->item(38)});
    }

    void formShowSelectsThePlayingTrack_data() {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("selectedRow"); // -1: nothing
        QTest::newRow("track 12") << 12 << 11;
        QTest::newRow("the last") << 39 << 38;
        QTest::newRow("no track started") << 0 << -1;
    }
    void formShowSelectsThePlayingTrack() {
        QFETCH(int, current);
        QFETCH(int, selectedRow);
        // The window is already shown by init(), and only a hidden one runs its show handler
        // again.
        Form1->hide();
        // A selection that no row of the table expects, so a handler that does nothing would be
        // noticed, above all where nothing should be selected.
        Form1->ListBox1->setCurrentRow(20);
        const int was = CurrentTrack;
        CurrentTrack = current;
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        // Put back before the selection is checked, so a failure there does not leave a false
        // track number to later tests.
        CurrentTrack = was;
        const QList<QListWidgetItem*> selected = Form1->ListBox1->selectedItems();
        if (selectedRow < 0)
            QVERIFY(selected.isEmpty());
        else
            QCOMPARE(selected, {Form1->ListBox1->item(selectedRow)});
        // Lets the event loop run for a moment, so that an error box opened with a delay is seen
        // too.
        QTest::qWait(50);
        QVERIFY(errorBoxes().isEmpty());
    }

    void doubleClickPlaysTheTitleAndKeepsItSelected() {
        // Another track plays first, so that CurrentTrack becoming 3 can only come from the
        // double-click on row 2.
        PlayTrack(QStringLiteral("Top10"));
        doubleClickRow(2);
        QCOMPARE(CurrentTrack, 3);
        QCOMPARE(player().Mode(), TMPModes::mpPlaying);
        QCOMPARE(Form1->ListBox1->selectedItems(), {Form1->ListBox1->item(2)});
        QCOMPARE(Form2->CoolTrayIcon1->Hint(), Form1->ListBox1->item(2)->text());
        QTest::qWait(50);
        QVERIFY(errorBoxes().isEmpty());
    }

    void doubleClickOnThePlayingTitleStartsItAgain() {
        PlayTrack(QStringLiteral("Top6"));
        // Playback has to get past 300 first. The check after the double-click uses the same
        // limit, so a track that merely played on would fail it.
        QTest::qWait(600);
        QVERIFY(player().Position() > 300);
        doubleClickRow(5);
        QCOMPARE(CurrentTrack, 6);
        QVERIFY2(player().Position() < 300, qPrintable(QString::number(player().Position())));
    }

    void enterPlaysTheSelectedTitle() {
        PlayTrack(QStringLiteral("Top1"));
        Form1->ListBox1->setCurrentRow(24);
        Form1->ListBox1->setFocus();
        QTest::keyClick(Form1->ListBox1, Qt::Key_Return);
        QCOMPARE(CurrentTrack, 25);
        QCOMPARE(player().Mode(), TMPModes::mpPlaying);
        // Moves from row 24 to row 23, which is track 24. Qt reports the keypad's Enter as a key
        // different from Return, so each is tried with a track of its own.
        QTest::keyClick(Form1->ListBox1, Qt::Key_Up);
        QTest::keyClick(Form1->ListBox1, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(CurrentTrack, 24);
        QVERIFY(Form1->isVisible()); // Enter is not the window's to close
    }

    void withNothingSelectedDoubleClickAndEnterDoNothing() {
        PlayTrack(QStringLiteral("Top8"));
        // Together with the unchanged track number, the same device id shows that the playing
        // track was not opened again.
        const int device = player().DeviceID();
        Form1->ListBox1->setCurrentRow(-1);
        QVERIFY(Form1->ListBox1->selectedItems().isEmpty());
        Form1->ListBox1->setFocus();
        QTest::keyClick(Form1->ListBox1, Qt::Key_Return);
        // Calls the handler directly, because a real double-click would first select the row under
        // the pointer.
        Form1->ListBox1DblClick();
        QCOMPARE(CurrentTrack, 8);
        QCOMPARE(player().DeviceID(), device);
        QCOMPARE(player().Mode(), TMPModes::mpPlaying);
        QTest::qWait(50);
        QVERIFY(errorBoxes().isEmpty());
    }

    void escapeAndCloseHideTheWindowAndKeepEveryValue_data() {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Escape") << true;
        QTest::newRow("close") << false;
    }
    void escapeAndCloseHideTheWindowAndKeepEveryValue() {
        QFETCH(bool, byEscape);
        // Play order, speed, volume and both boxes all differ from their start values here, so a
        // reset on hiding or showing would be noticed.
        Form1->RadioButton1->click();
        Form1->TrackBar1->setValue(33);
        Form1->TrackBar2->setValue(250);
        // setChecked emits toggled but not clicked, so the effects checked below depend on the
        // handlers following the state rather than the click.
        Form1->CheckBox1->setChecked(true);
        Form1->CheckBox2->setChecked(true);
        // The key goes to a child widget, which shows that Escape reaches the window from a
        // focused control.
        Form1->TrackBar2->setFocus();
        if (byEscape)
            QTest::keyClick(Form1->TrackBar2, Qt::Key_Escape);
        else
            QVERIFY(Form1->close());
        QVERIFY(!Form1->isVisible());
        // Hiding the settings must leave the dancer on screen.
        QVERIFY(Form2->isVisible());

        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        QVERIFY(Form1->RadioButton1->isChecked());
        QCOMPARE(PlayMode, ModeRepeat);
        QCOMPARE(Form1->TrackBar1->value(), 33);
        QCOMPARE(Form1->ProgressBar1->value(), 33);
        // The widgets could keep their values while the dancer lost its own, so timer, player,
        // exit button and window flag are checked beside the controls.
        QCOMPARE(Form2->Timer1->interval(), 33);
        QCOMPARE(Form1->TrackBar2->value(), 250);
        QCOMPARE(Form1->ProgressBar2->value(), 250);
        QCOMPARE(player().Volume(), 250);
        QVERIFY(Form1->CheckBox1->isChecked() && Form2->Image2->isVisibleTo(Form2));
        QVERIFY(Form1->CheckBox2->isChecked());
        QVERIFY(Form2->windowHandle()->flags() & Qt::WindowStaysOnTopHint);

        // Hands the start values back, as the windows outlive this row and the next one begins
        // with them.
        Form1->CheckBox1->setChecked(false);
        Form1->CheckBox2->setChecked(false);
        Form1->RadioButton2->click();
        Form1->TrackBar1->setValue(70);
        Form1->TrackBar2->setValue(1000);
    }
};

QTEST_MAIN(SettingsWindowTest)
#include "settings_window_test.moc"
